# Where `cmake --install` puts the programs, their data, manual pages, documents, desktop entry,
# icons, the qsrv service and its engine host's socket, and the Debian package CPack makes of that
# (scripts/package).
# The client finds its data in ../share/xjclient beside its own folder, so the installed tree
# works wherever it is unpacked.
include(GNUInstallDirs)

set(XJ_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(XJ_MAN_PAGES xjclient qsrv picpack boxpack)
set(XJ_ICON_SIZES 16 32 48 64 128 256)

# Manual pages and the changelog go compressed, without the time stamp, as Debian wants them.
set(compressed)
foreach(page ${XJ_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${XJ_PACKAGING_DIR}/changelog ${changelog}
  DEPENDS ${XJ_PACKAGING_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${compressed} ${changelog})

# The icon: the red king drawn from the piece file at each size the desktop looks for.
set(icons)
foreach(size ${XJ_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/xjclient.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps
    COMMAND iconpack ${XJ_DATA_DIR}/tradchar.dat ${size} ${icon}
    DEPENDS iconpack ${XJ_DATA_DIR}/tradchar.dat
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icons ${icon})
endforeach()
add_custom_target(icons ALL DEPENDS ${icons})
add_dependencies(icons image_data)

# Debian keeps units in /lib and settings in /etc whatever the prefix; any other prefix keeps
# everything under itself.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(XJ_UNIT_DIR /lib/systemd/system)
  set(XJ_SYSCONF_DIR /etc)
else()
  set(XJ_UNIT_DIR lib/systemd/system)
  set(XJ_SYSCONF_DIR etc)
endif()
set(XJ_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/xjclient)
set(XJ_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/xjclient)

install(TARGETS xjclient qsrv picpack boxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules xjclient and picpack load when a run needs them (platform/program/modules.h), where
# the programs look for them: XJ_MODULE_DIR, reached from the programs' folder.
install(TARGETS xjclient_window xjclient_tls xjclient_png LIBRARY DESTINATION ${XJ_MODULE_DIR})
install(FILES ${XJ_DATA_DIR}/tradchar.dat ${XJ_DATA_DIR}/box.dat
              ${CMAKE_SOURCE_DIR}/server/data/LICENSE.liu-dahua-1125.txt
        DESTINATION ${XJ_SHARE_DIR})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(GLOB XJ_PICTURES ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${XJ_PACKAGING_DIR}/copyright ${changelog}
              ${XJ_PICTURES}
        DESTINATION ${XJ_DOC_DIR})
install(FILES ${XJ_PACKAGING_DIR}/xjclient.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${XJ_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/xjclient.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${XJ_PACKAGING_DIR}/qsrv.service ${XJ_PACKAGING_DIR}/qsrv-engine.socket
              "${XJ_PACKAGING_DIR}/qsrv-engine@.service"
        DESTINATION ${XJ_UNIT_DIR})
install(FILES ${XJ_PACKAGING_DIR}/qsrv.default DESTINATION ${XJ_SYSCONF_DIR}/default
        RENAME qsrv)

# The Debian package, made from a build configured for the prefix /usr (scripts/package does so).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xjclient)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "xjclient developers <maintainers@users.noreply.c-seed-8f28ae5a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "xiangqi client for text-protocol game servers, and a server")
# CPack puts the summary first and indents the rest, an empty line ending a paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "xjclient plays and watches xiangqi (Chinese chess) on a game server that
speaks a line protocol, over a serial line, TCP or a program's terminal:
a full-screen text terminal, and a graphical board entered with F2, driven
by the lines the server sends and played with the mouse.

qsrv is a practice and club server on the same protocol, with a built-in
engine (or any UCI xiangqi engine), stored master games and exhibitions; it
runs for one user through xjclient --practice, or for many over TCP as the
qsrv service, and serves its engine to qsrv on other machines through the
qsrv-engine socket.

picpack and boxpack make the client's piece and mark files from their
ASCII-art sources.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps those in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${XJ_PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
