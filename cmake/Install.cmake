# What `make install` and the Debian package lay down, below the prefix
# (CMAKE_INSTALL_PREFIX, or cmake --install --prefix) and DESTDIR as usual:
#
#   games/                  wray, wray-setup, wraydbf, wrayspy
#   lib/games/wraylen/      wray-nightly, the daily maintenance of every
#                           game directory wray-setup listed
#   share/games/wray/       the shipped tables, art and help files
#   share/man/man6/         a manual page for each program
#
# A game directory is made from them with wray-setup; nothing here writes
# outside these places.
include(GNUInstallDirs)
set(WRAY_INSTALL_GAMES_DIR "games" CACHE STRING "where the programs go, below the prefix")
set(WRAY_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATAROOTDIR}/games/wray" CACHE STRING
    "where the shipped data goes, below the prefix")

# wray-setup finds the data, and wray-nightly the program, from their own
# places, so an installed tree can move.
file(RELATIVE_PATH WRAY_DATA_FROM_BIN /prefix/${WRAY_INSTALL_GAMES_DIR} /prefix/${WRAY_INSTALL_DATA_DIR})
file(RELATIVE_PATH WRAY_PREFIX_FROM_BIN /prefix/${WRAY_INSTALL_GAMES_DIR} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/tools/wray-setup/wray-setup.in ${CMAKE_BINARY_DIR}/wray-setup
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)

set(WRAY_INSTALL_HELPER_DIR "lib/games/wraylen")  # the FHS's place for games' helpers
file(RELATIVE_PATH WRAY_GAMES_FROM_HELPER /prefix/${WRAY_INSTALL_HELPER_DIR} /prefix/${WRAY_INSTALL_GAMES_DIR})
file(RELATIVE_PATH WRAY_PREFIX_FROM_HELPER /prefix/${WRAY_INSTALL_HELPER_DIR} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/tools/wray-setup/wray-nightly.in ${CMAKE_BINARY_DIR}/wray-nightly @ONLY)

install(TARGETS wray wraydbf wrayspy RUNTIME DESTINATION ${WRAY_INSTALL_GAMES_DIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/wray-nightly DESTINATION ${WRAY_INSTALL_HELPER_DIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/wray-setup DESTINATION ${WRAY_INSTALL_GAMES_DIR})
install(DIRECTORY ${WRAY_SHIPPED_DIR}/ DESTINATION ${WRAY_INSTALL_DATA_DIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/wray.6 ${PROJECT_SOURCE_DIR}/docs/man/wray-setup.6
              ${PROJECT_SOURCE_DIR}/docs/man/wraydbf.6 ${PROJECT_SOURCE_DIR}/docs/man/wrayspy.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
