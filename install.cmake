# Installation and the Debian package.

install(TARGETS tapbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tapcall keyshaper-platform LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(FILES data/sx-p20.vel data/linear.vel data/soft.vel data/hard.vel data/fixed-100.vel data/kshape02.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/keyshaper)
install(FILES data/keyshaper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/keyshaper.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES docs/tapbox.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keyshaper)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyshaper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI velocity curve filter for keyboards and synths")
set(CPACK_PACKAGE_CONTACT "Keyshaper developers <dev@keyshaper.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese messages need a font with Japanese glyphs, or they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack, qjackctl")
include(CPack)
