// The web remote's page: a button for each of the show's captions, the one on air lit, and a
// field to change a caption's text. It asks demo-remote serve's interface twice a second, one
// question at a time,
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
const following = document.getElementById("follow");
const list = document.getElementById("captions");
const tapped = document.getElementById("tapped");
const broken = document.getElementById("broken");
const keySelect = document.getElementById("key");
const textField = document.getElementById("text");
const said = document.getElementById("said");

let captions = []; // [{key, text}], as the server last said
let onAir = 0;
let shownCaptions = "";
let sending = 0; // the key whose switch is on its way, 0 for none
let typed = false; // the field holds the user's own text, kept until it is saved
let tapError = 0; // the key whose switch was refused, its message under the buttons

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
      t.dir = "auto"; // a right-to-left caption reads as it does in the window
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
    if (document.activeElement !== textField && !typed)
      fillText();
  }
  for (const b of list.children) {
    const key = Number(b.dataset.key);
    b.setAttribute("aria-pressed", String(key === onAir));
    b.classList.toggle("sending", key === sending);
  }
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

// What the server says now; one question at a time, the next asked once this one is answered.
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
    // What demo-remote follow follows, when one runs.
    following.hidden = !s.follow;
    if (s.follow)
      following.textContent = !s.follow.reached ? "Streaming software not reached"
        : s.follow.scene ? "Streaming software's scene: " + s.follow.scene
        : "Following the streaming software";
    if (tapError === onAir) { // what kept it from air has gone
      tapError = 0;
      tapped.textContent = "";
    }
    const answer = await ask("GET", "/api/captions");
    if (answer.status === 200) {
      const got = JSON.parse(answer.text);
      captions = got.captions;
      broken.textContent = got.broken ? got.broken + "; saving that key's text mends it." : "";
    } else {
      broken.textContent = answer.text.trim();
    }
    drawCaptions();
    for (const b of list.children)
      b.disabled = false;
  } catch (e) {
    gone("demo-remote serve cannot be reached.");
  }
}

let polling = null;
async function pollNow() {
  if (polling)
    return polling;
  polling = poll().finally(() => {
    polling = null;
  });
  return polling;
}

async function loop() {
  await pollNow();
  setTimeout(loop, 500);
}

async function press(key) {
  sending = key;
  tapped.textContent = "Sending " + key + "…";
  tapped.className = "";
  drawCaptions();
  let r;
  try {
    r = await ask("POST", "/api/caption/" + key);
  } catch (e) {
    r = {status: 0, text: "demo-remote serve cannot be reached."};
  }
  sending = 0;
  if (r.status === 200) {
    onAir = key;
    tapError = 0;
    tapped.textContent = "";
  } else {
    tapError = key;
    tapped.textContent = "Key " + key + ": " + r.text.trim();
    tapped.className = "error";
  }
  drawCaptions();
  pollNow();
}

keySelect.addEventListener("change", () => {
  typed = false;
  fillText();
});
textField.addEventListener("input", () => {
  typed = true;
});
document.getElementById("edit").addEventListener("submit", async (e) => {
  e.preventDefault();
  const key = keySelect.value;
  said.textContent = "Saving caption " + key + "…";
  said.className = "";
  let r;
  try {
    r = await ask("PUT", "/api/caption/" + key + "/text", textField.value);
  } catch (err) {
    r = {status: 0, text: "demo-remote serve cannot be reached."};
  }
  if (r.status === 200) {
    said.textContent = "Saved caption " + key + ".";
    typed = false;
    textField.blur();
    shownCaptions = "";
  } else {
    // The text stays in the field, to be mended and saved again.
    said.textContent = r.text.trim();
    said.className = "error";
  }
  pollNow();
});

loop();
