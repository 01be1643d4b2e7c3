/*
 * Builds the context on a joinable POSIX thread whose stack size the caller picks, while the
 * caller blocks. The two sides share one job record: the caller lends the builder and error sink,
 * the thread fills the result. Joining before the result is read is the only synchronisation.
 */
#include "src/context_thread.hpp"

#include <pthread.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace tessary {
namespace {

struct ThreadJob {
  const std::function<ApplicationContext()>* build;
  const ErrorLines* err;
  std::optional<ApplicationContext> result;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
#if defined(__linux__)
  // Linux keeps 15 characters of a thread name.
  const std::string name(kContextThreadName.substr(0, 15));
  // A longer name would be refused and not set at all; the cut leaves "tessary-generat".
  pthread_setname_np(pthread_self(), name.c_str());
#elif defined(_WIN32)
  // Thread descriptions exist from Windows 10 1607 on; looked up at run time so that the program
  // still starts without them.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))) {
      const std::wstring name(kContextThreadName.begin(), kContextThreadName.end());
      set(GetCurrentThread(), name.c_str());
    }
  }
#endif
  // An exception leaving a thread's entry function would end the process, so failure becomes a
  // line and an empty result. The sink must not throw: it runs outside this try.
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    (*job->err)("thread '" + std::string(kContextThreadName) + "' failed: " + e.what());
  } catch (...) {
    (*job->err)("thread '" + std::string(kContextThreadName) + "' failed");
  }
  return nullptr;
}

}  // namespace

void write_standard_error_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::optional<ApplicationContext> build_on_context_thread(
    const std::function<ApplicationContext()>& build, std::size_t stack_size,
    const ErrorLines& err) {
  // Lives on the caller's stack, so the thread must be joined before this function returns.
  ThreadJob job{&build, &err, std::nullopt};
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, &job);
    pthread_attr_destroy(&attr);
    if (rc == 0) rc = pthread_join(thread, nullptr);
  }
  // Pthread calls return their error code instead of setting errno; a refused stack size also
  // lands here.
  if (rc != 0) throw std::system_error(rc, std::generic_category());
  return std::move(job.result);
}

}  // namespace tessary
