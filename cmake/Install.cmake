# What `cmake --install` puts in place: the four programs, the help pages where the installed
# program looks for them, the application icon, the desktop entry with the documents' MIME types,
# the AppStream metainfo with a screenshot of the main window, and the manual pages, which are
# written from the programs' own help at build time.
include(GNUInstallDirs)

set(QUORVEL_APP_ID pl.velkora.quorvel)
set(QUORVEL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/quorvel)
set(QUORVEL_SCREENSHOT_URL "https://quorvel.velkora.pl/screenshots" CACHE STRING
    "Where the screenshots named in the AppStream metainfo are published")

install(TARGETS quorvel-cli quorvel-commhub quorvel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The help pages: beside the program in a build folder, ../share/quorvel/QuorvelPomoc/html from
# the program's folder once installed (the help window looks in both).
file(GLOB quorvel_help_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/help/*.html ${CMAKE_SOURCE_DIR}/help/*.css)
install(FILES ${quorvel_help_pages} DESTINATION ${QUORVEL_SHARE_DIR}/QuorvelPomoc/html)

# The hub as a systemd user service; its channels come from ~/.config/quorvel/commhub.conf.
install(FILES ${CMAKE_SOURCE_DIR}/data/quorvel-commhub.service DESTINATION lib/systemd/user)

install(FILES ${CMAKE_SOURCE_DIR}/data/quorvel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quorvel.xml)
install(FILES ${CMAKE_SOURCE_DIR}/data/${QUORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
string(TIMESTAMP QUORVEL_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/data/${QUORVEL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${QUORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The application icon: the SVG the windows use, and PNG sizes rendered from it.
set(quorvel_icon_svg ${CMAKE_SOURCE_DIR}/src/ui/icons/quorvel.svg)
install(FILES ${quorvel_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(TARGET Qt6::Svg AND TARGET Qt6::Gui)
  add_executable(quorvel-svgpng ${CMAKE_SOURCE_DIR}/tools/svgpng/main.cpp)
  target_link_libraries(quorvel-svgpng PRIVATE Qt6::Gui Qt6::Svg)
  set(quorvel_icon_pngs "")
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quorvel.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND quorvel-svgpng ${quorvel_icon_svg} ${size} ${png}
      DEPENDS quorvel-svgpng ${quorvel_icon_svg} VERBATIM)
    list(APPEND quorvel_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(quorvel_icons ALL DEPENDS ${quorvel_icon_pngs})
endif()

if(TARGET quorvel)
  install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The metainfo's screenshot: the main window as the program itself pictures it, offscreen, with
  # a browser on a generated electronic copy, in a data root of its own.
  set(quorvel_shot ${CMAKE_BINARY_DIR}/screenshots/main.png)
  set(shot_root ${CMAKE_BINARY_DIR}/screenshot-root)
  add_custom_command(OUTPUT ${quorvel_shot}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${shot_root}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${shot_root} ${CMAKE_BINARY_DIR}/screenshots
    COMMAND quorvel-sim generate --out ${shot_root}/ABC12345678 --files 12 --seed 7 --unique ABC12345678
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QUORVEL_DATA_ROOT=${shot_root}
            HOME=${shot_root} XDG_CONFIG_HOME=${shot_root} QUORVEL_SCREENSHOT=${quorvel_shot}
            $<TARGET_FILE:quorvel> --ecopy ${shot_root}/ABC12345678
    DEPENDS quorvel quorvel-sim VERBATIM)
  add_custom_target(quorvel_screenshot ALL DEPENDS ${quorvel_shot})
  install(FILES ${quorvel_shot} DESTINATION ${QUORVEL_SHARE_DIR}/screenshots)
endif()

# Manual pages from the programs' help (cmake/ManPage.cmake), gzipped as Debian keeps them.
find_program(QUORVEL_GZIP gzip REQUIRED)
set(quorvel_man_quorvel_summary "przeglądarka archiwum polskich urządzeń fiskalnych")
set(quorvel_man_quorvel_commands OFF)
set(quorvel_man_quorvel-cli_summary "przeglądarka archiwum urządzeń fiskalnych z wiersza poleceń")
set(quorvel_man_quorvel-cli_commands ON)
set(quorvel_man_quorvel-sim_summary "symulatory urządzeń fiskalnych i generator archiwów")
set(quorvel_man_quorvel-sim_commands ON)
set(quorvel_man_quorvel-commhub_summary "koncentrator komunikacyjny: urządzenia szeregowe dla kilku programów")
set(quorvel_man_quorvel-commhub_commands OFF)
set(quorvel_man_pages "")
set(quorvel_man_programs quorvel-cli quorvel-sim quorvel-commhub)
if(TARGET quorvel)
  list(APPEND quorvel_man_programs quorvel)
endif()
foreach(program IN LISTS quorvel_man_programs)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  set(extra ${CMAKE_SOURCE_DIR}/cmake/man/${program}.roff)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            "-DSUMMARY=${quorvel_man_${program}_summary}" -DVERSION=${PROJECT_VERSION}
            -DCOMMANDS=${quorvel_man_${program}_commands} -DEXTRA=${extra} -DOUT=${page}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND ${QUORVEL_GZIP} -9nf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake ${extra} VERBATIM)
  list(APPEND quorvel_man_pages ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(quorvel_man ALL DEPENDS ${quorvel_man_pages})

# The package's documents: its copyright and its changelog, gzipped as Debian keeps it.
set(QUORVEL_MAINTAINER "VELKORA SA <quorvel@velkora.pl>" CACHE STRING "The package's maintainer")
string(TIMESTAMP QUORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/changelog.gz
  COMMAND ${QUORVEL_GZIP} -9nkf ${CMAKE_BINARY_DIR}/data/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/data/changelog VERBATIM)
add_custom_target(quorvel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)
include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
