// The source of paxtest_pch (cmake/paxmere.cmake), the target that builds the test programs'
// precompiled header; it has nothing of its own to compile.
