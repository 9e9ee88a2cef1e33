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

#if !defined(__cpp_exceptions)
#include <bits/functexcept.h>  // their declarations, which these must match

// Built without exceptions, nothing in the program could catch the ones the standard library
// raises (a string past its maximum length, a failed allocation, an empty std::function): each
// would end the program through the handler above. These end it there at once, and keep out
// libstdc++'s own versions, which make a std::logic_error and with it a second, copy-on-write
// std::string and everything that one drags in (some 30 KiB).
namespace std {
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_bad_function_call() {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
}  // namespace std
#endif
