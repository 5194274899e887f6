// For make's tests, loaded ahead of GdkPixbuf (LD_PRELOAD): a decoder that misbehaves as
// DEMO_SEAM_DECODER says when make's child (the process under a processor limit) closes its
// loader, where the decoding happens.
//   sleep     waits without using the processor
//   spin      uses 9.6 s of the processor on two threads (in about 4.8 s), then fails
//   bad_alloc throws std::bad_alloc, as operator new does out of memory
//   threads   starts 20 threads at once that each allocate, then allocates 300 MB as a
//             decoder's pixels, then decodes as GdkPixbuf does
//   segv, kill, abort   the signal, raised at itself
// Without it set, every call is GdkPixbuf's own.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double process_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void* burn(void*) {
    volatile unsigned long n = 0;
    while (process_seconds() < 9.6)
        n = n + 1;
    return nullptr;
}

pthread_barrier_t together;

void* allocate(void*) {
    // Each thread's own heap, as glibc gives it unless told to keep one for all: its 64 MB of
    // address space stay reserved after the thread ends.
    pthread_barrier_wait(&together);
    void* p = malloc(60000);
    memset(p, 1, 60000);
    pthread_barrier_wait(&together);
    free(p);
    return nullptr;
}

} // namespace

extern "C" gboolean gdk_pixbuf_loader_close(GdkPixbufLoader* loader, GError** error) {
    using close_fn = gboolean (*)(GdkPixbufLoader*, GError**);
    static const close_fn real =
        reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "gdk_pixbuf_loader_close"));
    // Only in make's child, the one process held to a processor limit.
    rlimit cpu = {};
    getrlimit(RLIMIT_CPU, &cpu);
    const char* how = getenv("DEMO_SEAM_DECODER");
    const std::string what = how != nullptr && cpu.rlim_cur != RLIM_INFINITY ? how : "";
    if (what == "sleep") {
        sleep(60);
    } else if (what == "spin") {
        pthread_t other;
        pthread_create(&other, nullptr, burn, nullptr);
        burn(nullptr);
        pthread_join(other, nullptr);
        real(loader, nullptr);
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "spun");
        return FALSE;
    } else if (what == "bad_alloc") {
        throw std::bad_alloc();
    } else if (what == "threads") {
        pthread_t threads[20];
        pthread_barrier_init(&together, nullptr, 20);
        for (auto& t : threads)
            pthread_create(&t, nullptr, allocate, nullptr);
        for (auto& t : threads)
            pthread_join(t, nullptr);
        g_free(g_malloc(300u << 20)); // GLib aborts where it cannot have them
    } else if (what == "segv") {
        raise(SIGSEGV);
    } else if (what == "kill") {
        raise(SIGKILL);
    } else if (what == "abort") {
        abort();
    }
    return real(loader, error);
}
