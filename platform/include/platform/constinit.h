// PAXMERE_CONSTINIT: constinit for a module's state object whose members include std::string.
// Clang cannot evaluate libstdc++ 12's constexpr std::string constructor (it writes a union
// member that is not active), so there the object is initialised before every other object of
// its library instead (the earliest priority a program may ask for): the static
// constructors that register back-ends and writers may then use it, as under GCC, which still
// proves that it is constant-initialised. PAXMERE_CONSTINIT_DECL goes on an extern
// declaration of such an object.
#pragma once

#if defined(__clang__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
#define PAXMERE_CONSTINIT [[gnu::init_priority(101)]]
#define PAXMERE_CONSTINIT_DECL
#else
#define PAXMERE_CONSTINIT constinit
#define PAXMERE_CONSTINIT_DECL constinit
#endif
