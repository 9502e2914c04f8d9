# The browser build: xjclient compiled to WebAssembly by emscripten (emcmake cmake -B build-web),
# with the floors the client needs and nothing of SDL, the server, the tests or the tools. The
# generators the floors run (fontgen, strokegen, picpack, boxpack) are the native build's, since
# they run on the build machine.
set(XJ_NATIVE_BUILD_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The native build whose generators the browser build runs")
foreach(tool fontgen strokegen)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${XJ_NATIVE_BUILD_DIR}/tools/${tool})
endforeach()
foreach(tool picpack boxpack)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${XJ_NATIVE_BUILD_DIR}/bin/${tool})
endforeach()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Copies and fills (the board's restores, the frames, the held pane) as the engine's own
# memory.copy and memory.fill rather than loops of wasm; the picture's loops (comparing, turning
# palette indices into the canvas's pixels) in 128-bit vectors; and the floors compiled as one at
# the link, so that the small functions of one floor that another calls every pass are inlined
# there. Together about a tenth off the time the page takes for a stream of server traffic.
add_compile_options(-mbulk-memory -msimd128 -flto)
add_link_options(-mbulk-memory -msimd128 -flto)
set(XJ_DATA_DIR ${CMAKE_BINARY_DIR}/data)
include_directories(${CMAKE_SOURCE_DIR})

# The program's loops block as they do elsewhere; Asyncify lets a wait give the browser its turn.
# xj_sleep and xj_pause are the waits (web_host.cpp, line_ws_browser.cpp). Asyncify instruments
# every function that may be on the stack during a wait, and takes any call through a pointer to
# be one that may wait: since allocation (the new handler), formatting (the stream's writer), the
# display's settling and the bell call through pointers, that would take in nearly all drawing.
# platform/web/asyncify_remove.txt names those that never wait (one a line, "?" for a comma), so
# that drawing runs uninstrumented; the browser tests go through every loop that waits.
function(xj_web_page target)
  set(web ${CMAKE_SOURCE_DIR}/platform/web)
  set_target_properties(${target} PROPERTIES SUFFIX .html)
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_IMPORTS=[xj_sleep,xj_pause] -sASYNCIFY_STACK_SIZE=131072
    -sASYNCIFY_REMOVE=@${web}/asyncify_remove.txt
    -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sENVIRONMENT=web -sMINIFY_HTML=0
    "SHELL:--pre-js ${web}/web_host.js" "SHELL:--shell-file ${web}/xjclient_shell.html"
    "SHELL:--embed-file ${XJ_DATA_DIR}/tradchar.dat@/tradchar.dat"
    "SHELL:--embed-file ${XJ_DATA_DIR}/box.dat@/box.dat")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/web_host.js
                                                             ${web}/xjclient_shell.html
                                                             ${web}/asyncify_remove.txt)
  add_dependencies(${target} image_data)
endfunction()

foreach(dir base platform mouse images core screen game input client shell assets)
  add_subdirectory(${dir})
endforeach()
