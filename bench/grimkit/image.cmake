# Benchmarks of grimkit's PNG writer; scripts/bench-png.sh runs them beside
# Pillow and ImageMagick on the same pixels.
add_library(grimkit_photo_picture STATIC ${CMAKE_CURRENT_LIST_DIR}/image/photo_picture.cpp)
target_include_directories(grimkit_photo_picture PUBLIC ${CMAKE_CURRENT_LIST_DIR}/image)
grim_warnings(grimkit_photo_picture)

grim_add_benchmark(grimkit_png_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/png_bench.cpp LIBS grimkit_core grimkit_photo_picture)

#   make_grimkit_photo_picture <path> <width> <height>: the same pixels as raw RGBA
add_executable(make_grimkit_photo_picture ${CMAKE_CURRENT_LIST_DIR}/image/make_photo_picture.cpp)
target_link_libraries(make_grimkit_photo_picture PRIVATE grimkit_photo_picture)
grim_warnings(make_grimkit_photo_picture)

#   grimkit_png_table <folder>: the table of images held against Pillow's PNG files
add_executable(grimkit_png_table ${CMAKE_CURRENT_LIST_DIR}/image/png_table.cpp)
target_link_libraries(grimkit_png_table PRIVATE grimkit_core grimkit_photo_picture pigmentor_fixtures)
grim_warnings(grimkit_png_table)

#   make_grimkit_png_classes <folder>: the textures of each class with the same pixels for Pillow
add_executable(make_grimkit_png_classes ${CMAKE_CURRENT_LIST_DIR}/image/make_png_classes.cpp)
target_link_libraries(make_grimkit_png_classes PRIVATE grimkit_photo_picture pigmentor_fixtures)
grim_warnings(make_grimkit_png_classes)
