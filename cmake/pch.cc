// The source of paxtest_pch and paxlib_pch (cmake/paxmere.cmake), the targets that build the
// precompiled headers of the test programs and of the libraries; nothing of its own to compile.
