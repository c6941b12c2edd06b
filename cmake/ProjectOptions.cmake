# Compile options shared by every target of the project, set once here.
add_library(vortelle_options INTERFACE)
target_compile_features(vortelle_options INTERFACE cxx_std_20)
target_include_directories(vortelle_options INTERFACE "${PROJECT_SOURCE_DIR}")

# Bind every symbol at start: the dynamic loader's lazy binding saves the
# vector registers on the stack at a function's first call, and they may hold
# key material at that moment. Windows binds a program's imports when it
# loads it, and its linker knows no such option.
if(NOT WIN32)
  target_link_options(vortelle_options INTERFACE LINKER:-z,relro,-z,now)
endif()

add_library(vortelle_warnings INTERFACE)
target_compile_options(vortelle_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${VORTELLE_WERROR}>:-Werror>
  # GCC 12 at -O3 reports false -Wrestrict overlaps inside libstdc++'s
  # std::string (GCC bug 105329): a warning there, not an error.
  $<$<AND:$<BOOL:${VORTELLE_WERROR}>,$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>)

if(VORTELLE_SANITIZE)
  target_compile_options(vortelle_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vortelle_options INTERFACE -fsanitize=address,undefined)
endif()

if(VORTELLE_SANITIZE_THREAD)
  target_compile_options(vortelle_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vortelle_options INTERFACE -fsanitize=thread)
endif()
