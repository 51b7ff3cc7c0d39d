# `cmake --install`: the executable, its desktop entry and the application icon in the hicolor
# theme under the prefix, each named by the application identifier as desktops expect.
include(GNUInstallDirs)
install(TARGETS kavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(KAVRIN_PRODUCT_NAME "Kavrin")
configure_file(${PROJECT_SOURCE_DIR}/desktop/kavrin.desktop.in
  ${PROJECT_BINARY_DIR}/desktop/${KAVRIN_IDENTIFIER}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${KAVRIN_IDENTIFIER}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size_and_file "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
  list(GET size_and_file 0 size)
  list(GET size_and_file 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file} DESTINATION ${icon_theme}/${size}/apps
    RENAME ${KAVRIN_IDENTIFIER}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/kavrin.svg DESTINATION ${icon_theme}/scalable/apps
  RENAME ${KAVRIN_IDENTIFIER}.svg)
