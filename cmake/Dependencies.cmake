# Every dependency comes from a Debian package (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenCL REQUIRED)
find_package(GTest REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED)

pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# libtiff: the same library FreeImage reads TIFF files with, for its message handlers.
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(corvalle::freeimage INTERFACE IMPORTED)
target_include_directories(corvalle::freeimage INTERFACE ${FREEIMAGE_INCLUDE_DIR})
target_link_libraries(corvalle::freeimage INTERFACE ${FREEIMAGE_LIBRARY})

find_path(LODEPNG_INCLUDE_DIR lodepng.h REQUIRED)
find_library(LODEPNG_LIBRARY lodepng REQUIRED)
add_library(corvalle::lodepng INTERFACE IMPORTED)
target_include_directories(corvalle::lodepng INTERFACE ${LODEPNG_INCLUDE_DIR})
target_link_libraries(corvalle::lodepng INTERFACE ${LODEPNG_LIBRARY})

# Debian's Dear ImGui 1.86: a static library with the GLFW and OpenGL 3 backends.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
# Debian builds the font atlas's stb_truetype and stb_rect_pack into libstb.
find_library(STB_LIBRARY NAMES libstb.a stb REQUIRED)
add_library(corvalle::imgui INTERFACE IMPORTED)
target_include_directories(corvalle::imgui INTERFACE ${IMGUI_INCLUDE_DIR})
target_link_libraries(corvalle::imgui INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY})
