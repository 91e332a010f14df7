# What `cmake --install build --prefix P` puts under P: the player and its
# three tools, the module that reads ID3v2 titles, the desktop entry, the icon
# in the hicolor theme, the AppStream metadata and a man page for each program.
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
install(FILES ${CMAKE_SOURCE_DIR}/res/man/kestrofon.1 ${CMAKE_SOURCE_DIR}/res/man/kestrofon-info.1
              ${CMAKE_SOURCE_DIR}/res/man/kestrofon-mci.1 ${CMAKE_SOURCE_DIR}/res/man/kestrofon-paneld.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
