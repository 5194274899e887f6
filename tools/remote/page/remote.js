// The web remote's page: a button for each of the show's captions, the one on air lit, and a
// field to change a caption's text. It asks demo-remote serve's interface twice a second,
// with the token the address carried after its #, which never leaves this page but in the
// Authorization header.
"use strict";

const token = (() => {
  const found = /(?:^#|&)token=([A-Za-z0-9_-]+)/.exec(location.hash);
  if (found) {
    sessionStorage.setItem("token", found[1]);
    return found[1];
  }
  return sessionStorage.getItem("token") || "";
})();

const state = document.getElementById("state");
const list = document.getElementById("captions");
const keySelect = document.getElementById("key");
const textField = document.getElementById("text");
const said = document.getElementById("said");

let captions = []; // [{key, text}], as the server last said
let onAir = 0;
let shownCaptions = "";

async function ask(method, path, body) {
  const response = await fetch(path, {
    method,
    headers: {Authorization: "Bearer " + token},
    body,
    cache: "no-store",
  });
  const text = await response.text();
  return {status: response.status, text};
}

function label(caption) {
  return caption.text === "" ? "(blank)" : caption.text;
}

function drawCaptions() {
  const now = JSON.stringify(captions);
  if (now !== shownCaptions) {
    shownCaptions = now;
    list.replaceChildren(...captions.map((c) => {
      const b = document.createElement("button");
      b.type = "button";
      b.dataset.key = String(c.key);
      const k = document.createElement("span");
      k.className = "key";
      k.textContent = String(c.key);
      const t = document.createElement("span");
      t.className = "text";
      t.textContent = label(c);
      b.append(k, t);
      b.addEventListener("click", () => press(c.key));
      return b;
    }));
    const chosen = keySelect.value;
    keySelect.replaceChildren(...[2, 3, 4, 5, 6, 7, 8, 9].map((n) => {
      const o = document.createElement("option");
      o.value = String(n);
      o.textContent = String(n);
      return o;
    }));
    keySelect.value = chosen || "2";
    if (document.activeElement !== textField)
      fillText();
  }
  for (const b of list.children)
    b.setAttribute("aria-pressed", String(Number(b.dataset.key) === onAir));
}

function fillText() {
  const c = captions.find((x) => x.key === Number(keySelect.value));
  textField.value = c ? c.text : "";
}

function gone(line) {
  state.textContent = line;
  state.className = "gone";
  for (const b of list.children)
    b.disabled = true;
}

async function poll() {
  try {
    const status = await ask("GET", "/api/status");
    if (status.status === 401)
      return gone("The token is missing or wrong: open the address demo-remote serve printed.");
    if (status.status === 503)
      return gone("demo is not running on this display.");
    if (status.status !== 200)
      return gone(status.text.trim());
    const s = JSON.parse(status.text);
    onAir = s.key;
    state.textContent = "On air: " + s.key + (s.caption ? " " + s.caption : " (blank)");
    state.className = "";
    const list = await ask("GET", "/api/captions");
    if (list.status === 200)
      captions = JSON.parse(list.text).captions;
    drawCaptions();
    for (const b of document.getElementById("captions").children)
      b.disabled = false;
  } catch (e) {
    gone("demo-remote serve cannot be reached.");
  }
}

async function press(key) {
  const r = await ask("POST", "/api/caption/" + key);
  if (r.status !== 200)
    said.textContent = r.text.trim();
  poll();
}

keySelect.addEventListener("change", fillText);
document.getElementById("edit").addEventListener("submit", async (e) => {
  e.preventDefault();
  const key = keySelect.value;
  const r = await ask("PUT", "/api/caption/" + key + "/text", textField.value);
  said.textContent = r.status === 200 ? "Saved caption " + key + "." : r.text.trim();
  textField.blur();
  shownCaptions = "";
  poll();
});

poll();
setInterval(poll, 500);
