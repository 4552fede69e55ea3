# SPDX-License-Identifier: MIT
# The build variants of scripts/build.sh and scripts/test.sh, sourced by both.
# build_variant [option] sets build_dir and the CMake flags of the variant:
#   (none)      build/           the default build (RelWithDebInfo, g++)
#   --sanitize  build-sanitize/  AddressSanitizer and UndefinedBehaviorSanitizer, Debug
#   --release   build-release/   Release
#   --clang     build-clang/     the default build with clang++
build_variant() {
  build_dir=build
  flags=()
  case "${1:-}" in
    "") ;;
    --sanitize) build_dir=build-sanitize; flags=(-DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    --release) build_dir=build-release; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    --clang) build_dir=build-clang; flags=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang) ;;
    *) echo "unknown build variant '$1' (use --sanitize, --release or --clang)" >&2; exit 2 ;;
  esac
}
