# Clang-only builds: the RealtimeSanitizer build and the libFuzzer fuzz targets, each in its own build folder
# (./kv rtsan, ./kv fuzz).

# RealtimeSanitizer (clang 20 or later):
#   cmake -B build-rtsan -DKV_RTSAN=ON -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
# A function declared KV_NONBLOCKING becomes a real-time context: RTSan stops the program, with a stack trace,
# when it or anything it calls allocates, takes a blocking lock, sleeps or does I/O. Other builds leave
# KV_NONBLOCKING undefined; code that uses it supplies an empty default.
option(KV_RTSAN "Build with clang's RealtimeSanitizer" OFF)

# libFuzzer (with KV_SANITIZE=address,undefined; it does not link with RealtimeSanitizer):
#   cmake -B build-fuzz -DKV_FUZZ=ON -DKV_SANITIZE=address,undefined -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
# instruments the product for coverage and adds the KinoraFuzzer target (tests/CMakeLists.txt).
option(KV_FUZZ "Build the libFuzzer fuzz targets" OFF)

if(KV_RTSAN OR KV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
        message(FATAL_ERROR "KV_RTSAN and KV_FUZZ need clang 20 or later, e.g. -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_C_COMPILER=clang-22")
    endif()
    if(KV_RTSAN AND KV_FUZZ)
        message(FATAL_ERROR "libFuzzer does not link with RealtimeSanitizer: use separate build folders")
    endif()
endif()

if(KV_RTSAN)
    add_compile_options(-fsanitize=realtime -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=realtime)
    add_compile_definitions(KV_RTSAN=1 "KV_NONBLOCKING=[[clang::nonblocking]]")
endif()

if(KV_FUZZ)
    # Coverage feedback comes from the product's code; JUCE's own files are still checked by the
    # sanitizers but not traced, which would otherwise take most of each input's time (every string
    # comparison of its value trees and XML parser calls the tracer). JUCE's inline functions are
    # compiled into the product's files as well, and the linker keeps one copy for the whole program,
    # often a traced one: functions of namespace juce are left untraced wherever they are compiled.
    # (The file's name changes with its content: a compiler cache does not read it.)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-coverage-ignore-juce.txt
         "src:${JUCE_MODULES_DIR}/*\nfun:_ZN4juce*\nfun:_ZNK4juce*\nfun:_ZZN4juce*\nfun:_ZZNK4juce*\n")
    add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${CMAKE_BINARY_DIR}/fuzz-coverage-ignore-juce.txt
        -fno-omit-frame-pointer -gline-tables-only)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    # JUCE 7.0.5 with newer clang: a constructor template of AudioPluginInstance that is never instantiated
    # no longer compiles when parsed eagerly.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>)

    # Its headers also trip two newer warnings in every file. These must come after JUCE's recommended
    # warning flags, so they are linked into the plug-in once the top-level file has made it.
    add_library(KinoraClangWarnings INTERFACE)
    target_compile_options(KinoraClangWarnings INTERFACE -Wno-deprecated-literal-operator -Wno-shadow-uncaptured-local)
    cmake_language(DEFER CALL target_link_libraries KinoraVastel PUBLIC KinoraClangWarnings)
endif()

# A sanitized VST3 leaves the sanitizer's runtime to the host program that loads it (a sanitized host such as
# KinoraHostTests provides it), so it may not link with --no-undefined: JUCE adds that to its plug-in
# targets, and Debian's rlottie passes it on to everything that links it.
if(KV_RTSAN OR KV_SANITIZE)
    function(kv_allow_sanitizer_runtime_from_host)
        if(TARGET KinoraVastel_VST3)
            get_target_property(options KinoraVastel_VST3 LINK_OPTIONS)
            list(REMOVE_ITEM options "-Wl,--no-undefined")
            set_target_properties(KinoraVastel_VST3 PROPERTIES LINK_OPTIONS "${options}")
        endif()
        if(TARGET rlottie::rlottie)
            get_target_property(libraries rlottie::rlottie INTERFACE_LINK_LIBRARIES)
            list(REMOVE_ITEM libraries "-Wl,--no-undefined")
            set_target_properties(rlottie::rlottie PROPERTIES INTERFACE_LINK_LIBRARIES "${libraries}")
        endif()
    endfunction()
    cmake_language(DEFER CALL kv_allow_sanitizer_runtime_from_host)
endif()
