# Cross build for the panel's 32-bit ARM board; tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Headers of armhf development packages that cannot be installed beside the host's; scripts/deps.sh
# --armhf unpacks them here.
set(PANEL_ARMHF_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../build/deps/armhf/usr/include)
