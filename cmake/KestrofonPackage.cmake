# The Debian packages, made by `cpack -G DEB` in the build folder (see
# scripts/package.sh), one for each component of the install rules under /usr:
# kestrofon (the player, its tools and the ID3v2 module) and kestrofon-ffmpeg
# (the FFmpeg module that plays AAC), which the first recommends, so that the
# player installs and runs without FFmpeg. Their dependencies are computed from
# the programs and the modules by dpkg-shlibdeps, so they name the library
# packages this build was linked against; the module's package also asks for
# the player of its own version, as the two share C++ types (Mp4Module.h).
# Lintian finds no error and no warning in it (tests/desktop/package-test.sh holds it to that). Its info
# tags stay, each for a reason:
# - hardening-no-bindnow, hardening-no-fortify-functions: the build takes the compiler's defaults, as
#   Debian's own rules would add -Wl,-z,now and _FORTIFY_SOURCE; a packager may add them through
#   CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS.
# - binary-has-unneeded-section .comment: the compiler's version note, which cpack's strip keeps.
# - spelling-error-in-binary Psychadelic: the ID3v1 genre table's own spelling of genre 67, kept because
#   that is the name every tag reader shows for it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrofon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTROFON_PACKAGE_MAINTAINER}) # cmake/KestrofonInstall.cmake
# Each package's description begins with its own summary line; CPACK_PACKAGE_DESCRIPTION_SUMMARY stays unset, as
# cpack would put it above both.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kestrofon ffmpeg)
set(CPACK_DEBIAN_KESTROFON_PACKAGE_NAME kestrofon)
set(CPACK_DEBIAN_FFMPEG_PACKAGE_NAME kestrofon-ffmpeg)
set(CPACK_DEBIAN_KESTROFON_PACKAGE_RECOMMENDS kestrofon-ffmpeg)
set(CPACK_DEBIAN_FFMPEG_PACKAGE_DEPENDS "kestrofon (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_FFMPEG_DESCRIPTION "AAC playback for the Kestrofon player, through FFmpeg
This module lets Kestrofon play AAC audio in MP4 files (.m4a), as bought
from music shops, decoded by the FFmpeg libraries: gaplessly, with the
encoder's delay and padding taken off, and with the ReplayGain of the
files' iTunes tags. Without it Kestrofon passes such files over and says
that this package plays them.")
set(CPACK_DEBIAN_KESTROFON_DESCRIPTION "small skinned MP3 player with a playlist window
Kestrofon is a small MP3 player in a borderless strip of bitmaps at the top
of the screen. Its seven-segment readouts show the elapsed time and the master
volume and double as sliders for seeking and for setting the volume; the title
of the track scrolls through the display. A playlist window keeps its list
between starts and loads and saves M3U playlists.
.
It plays through ALSA (PulseAudio or PipeWire on a desktop) and is an MPRIS2
media player. The package also holds kestrofon-info (a file's MP3 frame
report and ID3v1 tag), kestrofon-mci (the player's media commands by hand) and
kestrofon-paneld (the driver of a notebook's audio keys and status panel).
AAC files (.m4a) play once kestrofon-ffmpeg is installed as well.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrofon.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kestrofon_VERSION_ARCH.deb
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# cpack installs what scripts/package.sh has built; it need not build the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
