# The Debian package, made by CPack's DEB generator from the install rules beside this file.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dunecoil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dunecoil developers <dunecoil@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: steer a glowing snake over a small grey moon")
set(CPACK_PACKAGE_DESCRIPTION
"A small real-time 3D arcade game. A snake crawls over a small grey moon
turning in front of you, with Mars hanging in the sky behind it. Click on
the moon to steer the snake over the molecules floating on its surface:
each one eaten makes the snake longer and raises the score, the rarer gases
the most. The game ends when the head bites the body; the best score is
kept in the player's home.
.
The package also holds dunecoil-board, a service that replays every
uploaded game before it ranks it on a board of proved scores; its systemd
unit is installed but not enabled.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories made for the package are 0755 whatever the umask of the one who builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binary; xmessage shows the game's and the launcher's messages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "x11-utils")

include(CPack)
