// The program's end when an exception escapes: at once, without libstdc++'s verbose handler,
// which would print the exception's demangled type (to a console the windowed program has not
// got, and to the user of the console program, who can do nothing with it), and would link its
// whole demangler (some 45 KiB) into each executable to do so.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
