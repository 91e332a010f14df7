# What `cmake --install build --prefix P` puts under P: the player and its
# three tools, the module that reads ID3v2 titles, the desktop entry, the icon
# in the hicolor theme, the AppStream metadata, a man page for each program
# and the copyright and change log; and, as a component of its own, the FFmpeg
# module that plays AAC. The Debian packages hold the same files under /usr
# (cmake/KestrofonPackage.cmake): kestrofon the first, kestrofon-ffmpeg the
# second.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME kestrofon)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS kestrofon kestrofon-info kestrofon-mci kestrofon-paneld RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kestrofon-id3v2 LIBRARY DESTINATION ${KESTROFON_MODULE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/kestrofon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/org.kestrofon.Kestrofon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/res/icon/kestrofon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icon/hicolor/${size}x${size}/apps/kestrofon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages and the change log go compressed, as man and Debian expect; -n
# leaves the time out, so the same text gives the same bytes.
set(compressed)
function(kestrofon_gzip source output)
  add_custom_command(OUTPUT ${output} DEPENDS ${source}
                     COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
set(man_pages)
foreach(program kestrofon kestrofon-info kestrofon-mci kestrofon-paneld)
  kestrofon_gzip(${CMAKE_SOURCE_DIR}/res/man/${program}.1 ${CMAKE_BINARY_DIR}/doc/${program}.1.gz)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/doc/${program}.1.gz)
endforeach()
set(KESTROFON_PACKAGE_MAINTAINER "Kestrofon developers <developers@kestrofon.org>"
    CACHE STRING "Who signs the change log and is named as the Debian package's maintainer")
configure_file(${CMAKE_SOURCE_DIR}/res/package/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
kestrofon_gzip(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(kestrofon_docs ALL DEPENDS ${compressed})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/res/package/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrofon)

# The FFmpeg module, with the copyright and change log that each Debian package carries.
install(TARGETS kestrofon-ffmpeg LIBRARY DESTINATION ${KESTROFON_MODULE_DIR} COMPONENT ffmpeg)
install(FILES ${CMAKE_SOURCE_DIR}/res/package/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrofon-ffmpeg COMPONENT ffmpeg)
