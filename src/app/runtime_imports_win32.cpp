// The static winpthreads brings OpenProcess (sched_getscheduler of another
// process) and SetThreadContext (asynchronous pthread_cancel) with it. Tovra
// calls neither and must not import them: these slots answer both with a
// refusal, so the linker never takes kernel32's. MinGW builds only.
#include <windows.h>

namespace {

HANDLE WINAPI RefuseOpenProcess(DWORD, BOOL, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

BOOL WINAPI RefuseSetThreadContext(HANDLE, const CONTEXT*) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace

extern "C" {
extern decltype(&RefuseOpenProcess) const tovraOpenProcess __asm__("__imp_OpenProcess");
decltype(&RefuseOpenProcess) const tovraOpenProcess = &RefuseOpenProcess;
extern decltype(&RefuseSetThreadContext) const tovraSetThreadContext __asm__("__imp_SetThreadContext");
decltype(&RefuseSetThreadContext) const tovraSetThreadContext = &RefuseSetThreadContext;
}
