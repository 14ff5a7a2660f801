// GCC 12's flow warnings misjudge std::vector's range insert at -O3: the copy into the grown
// storage is reported as writing into a region of size 0 (-Wstringop-overflow, GCC bug 106199)
// or past the end of the old storage (-Warray-bounds, GCC bug 107852), and with one of them
// silenced the same copy may come back as -Wstringop-overread. The inserts are sound; the
// sanitizer build checks them at run time. Put the two macros around one such insert.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define VY_VECTOR_INSERT_WARNING_OFF                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"") \
        _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")
#define VY_VECTOR_INSERT_WARNING_ON _Pragma("GCC diagnostic pop")
#else
#define VY_VECTOR_INSERT_WARNING_OFF
#define VY_VECTOR_INSERT_WARNING_ON
#endif
