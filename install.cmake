# Installation and the Debian package.

install(TARGETS tapbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(tapcall keyshaper-platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS tapcall keyshaper-platform LIBRARY DESTINATION ${KS_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(FILES data/sx-p20.vel data/linear.vel data/soft.vel data/hard.vel data/fixed-100.vel data/kshape02.html data/touch.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/keyshaper)
install(FILES ${KS_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/keyshaper/translations)
install(FILES data/keyshaper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/keyshaper.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/lintian/keyshaper DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
install(FILES data/keyshaper.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME invalid.keyshaper.keyshaper.metainfo.xml)

# The man page and the changelog compressed as Debian wants them: best compression, no name or
# time stamp inside, so that the same sources give the same files.
foreach(doc tapbox.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${doc} > ${CMAKE_BINARY_DIR}/${doc}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${doc} VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/tapbox.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/tapbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keyshaper)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyshaper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI velocity curve filter for keyboards and synths")
# CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keyshaper sits between a MIDI keyboard and a synth. Every message passes
straight through, except that the velocity of each note-on is rewritten
through a curve drawn with the mouse: make a heavy keyboard feel light, tame a
synth that jumps at every touch, or play everything at one loudness. Curves
are small text files that can be loaded, saved and shared, and a piano mode
keeps the softest touch silent. It plays through JACK (or PipeWire's JACK) or
the ALSA sequencer, and runs without a window on its saved settings where
there is no display.")
# The project has no mail address of its own: reports go through its issue tracker, and the
# address says by its reserved domain that it takes no mail.
set(KS_MAINTAINER "Keyshaper team <noreply@keyshaper.invalid>" CACHE STRING "The package's Maintainer field")
set(KS_HOMEPAGE "https://keyshaper.invalid/" CACHE STRING "The package's Homepage field")
set(CPACK_PACKAGE_CONTACT "${KS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KS_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by their run path, the private libraries need no search path of dpkg-shlibdeps' own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# The debug symbols go to a -dbgsym package beside it, found by the files' build ids, as
# Debian's own packages have them.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/StripLikeDebian.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The designed labels need a face with Courier's widths; the Japanese texts need a font with
# Japanese glyphs, or they show as empty boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
# Help opens its page through xdg-open; Qt's dialogs speak the user's language with the
# translations; a Wayland desktop gets a native window with the Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack, qjackctl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
