/* For the test of demo's proof that the X server reads its shared memory, loaded into demo
 * (LD_PRELOAD): getpid gives DEMO_SEAM_PID, so that the test knows the pattern demo's probe writes
 * and can give another program's memory its first pixel. Without it set, the process's own. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

pid_t getpid(void) {
    const char* fixed = getenv("DEMO_SEAM_PID");
    return fixed != NULL && *fixed != '\0' ? (pid_t)atoi(fixed) : (pid_t)syscall(SYS_getpid);
}
