# The Debian package, made by CPack: `cmake --build build --target package` writes
# build/kolmia-demo_<version>+deb<release>_amd64.deb. Included from the top-level CMakeLists.txt.

set(DEMO_MAINTAINER "kolmia demo maintainers <maintainers@kolmia.example>"
    CACHE STRING "The Debian package's maintainer, as Name <address>")
# Debian's ImageMagick, as for the tests, whatever else is on PATH.
find_program(DEMO_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# The package is for the Debian release that builds it, whose library packages its dependencies
# name (utf8proc is libutf8proc2 in Debian 12 and libutf8proc3 in 13); its version says which:
# 1.0.0+deb12, 1.0.0+deb13. scripts/package builds it in a clean root of each release.
file(STRINGS /etc/os-release DEMO_OS_VERSION_ID REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" DEMO_OS_VERSION_ID "${DEMO_OS_VERSION_ID}")
set(DEMO_PACKAGE_VERSION ${PROJECT_VERSION})
if(DEMO_OS_VERSION_ID MATCHES "^[0-9]+$")
    set(DEMO_PACKAGE_VERSION ${PROJECT_VERSION}+deb${DEMO_OS_VERSION_ID})
endif()

set(DEMO_PKG ${CMAKE_BINARY_DIR}/package)
set(DEMO_SHARE /usr/share/kolmia-demo)
set(DEMO_ICON_SIZES 48 128 256)

# The programs under their installed names, stripped as Debian's own tools strip them, and
# their manual pages.
set(DEMO_PKG_FILES)
foreach(pair "demo;kolmia-demo" "demo-remote;kolmia-demo-remote" "demo-assets;kolmia-demo-assets"
        "demo-record;kolmia-demo-record")
    list(GET pair 0 target)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${DEMO_PKG}/${name}
        COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
            -o ${DEMO_PKG}/${name} $<TARGET_FILE:${target}>
        DEPENDS ${target}
        COMMENT "Stripping ${target} into the package as ${name}")
    configure_file(packaging/${name}.1 ${DEMO_PKG}/${name}.1 @ONLY)
    add_custom_command(OUTPUT ${DEMO_PKG}/${name}.1.gz
        COMMAND gzip -n -9 -f -k ${DEMO_PKG}/${name}.1
        DEPENDS ${DEMO_PKG}/${name}.1 ${PROJECT_SOURCE_DIR}/packaging/${name}.1)
    list(APPEND DEMO_PKG_FILES ${DEMO_PKG}/${name} ${DEMO_PKG}/${name}.1.gz)
endforeach()

configure_file(packaging/changelog.in ${DEMO_PKG}/changelog @ONLY)
add_custom_command(OUTPUT ${DEMO_PKG}/changelog.gz
    COMMAND gzip -n -9 -f -k ${DEMO_PKG}/changelog
    DEPENDS ${DEMO_PKG}/changelog ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
list(APPEND DEMO_PKG_FILES ${DEMO_PKG}/changelog.gz)

# The menu icon: the sample logo at each size, with no time stamps, so builds repeat.
foreach(size ${DEMO_ICON_SIZES})
    add_custom_command(OUTPUT ${DEMO_PKG}/icon-${size}.png
        COMMAND ${DEMO_CONVERT} ${CMAKE_BINARY_DIR}/v.png -resize ${size}x${size} -strip
            -define png:exclude-chunks=date,time PNG32:${DEMO_PKG}/icon-${size}.png
        DEPENDS ${CMAKE_BINARY_DIR}/v.png
        COMMENT "Making the ${size} px menu icon from the sample logo")
    list(APPEND DEMO_PKG_FILES ${DEMO_PKG}/icon-${size}.png)
endforeach()

# The sample caption font is the packaged DejaVu font itself, through a relative link.
file(RELATIVE_PATH DEMO_FONT_LINK ${DEMO_SHARE} ${DEMO_CAPTION_FONT})
file(CREATE_LINK ${DEMO_FONT_LINK} ${DEMO_PKG}/vcr.ttf SYMBOLIC)

add_custom_target(package_files ALL DEPENDS ${DEMO_PKG_FILES})
add_dependencies(package_files sample_assets)

install(PROGRAMS ${DEMO_PKG}/kolmia-demo ${DEMO_PKG}/kolmia-demo-remote
    ${DEMO_PKG}/kolmia-demo-assets ${DEMO_PKG}/kolmia-demo-record DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/v.png ${CMAKE_BINARY_DIR}/letters.png ${DEMO_PKG}/vcr.ttf
    DESTINATION share/kolmia-demo)
install(FILES packaging/kolmia-demo.desktop DESTINATION share/applications)
foreach(size ${DEMO_ICON_SIZES})
    install(FILES ${DEMO_PKG}/icon-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME kolmia-demo.png)
endforeach()
install(FILES ${DEMO_PKG}/kolmia-demo.1.gz ${DEMO_PKG}/kolmia-demo-remote.1.gz
    ${DEMO_PKG}/kolmia-demo-assets.1.gz ${DEMO_PKG}/kolmia-demo-record.1.gz
    DESTINATION share/man/man1)
install(FILES packaging/copyright ${DEMO_PKG}/changelog.gz DESTINATION share/doc/kolmia-demo)
install(FILES packaging/examples/captions.txt DESTINATION share/doc/kolmia-demo/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolmia-demo)
set(CPACK_PACKAGE_VERSION ${DEMO_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DEMO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated intermission screen for live video streams")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One 640x480 window, titled kolmia demo, to capture into a live stream while
the streamer is away: a starfield, a logo that pulses, rocks and spins, a row
of five pulsing letters beside it, and one line of caption text, chosen with
the keys 1 to 5 (1 to 9 with a show's own captions) on any keyboard layout,
or from anywhere with kolmia-demo-remote, which also serves a web remote for
the streamer's phone and an HTTP interface for stream decks, behind a token.

A show is a folder of three files: the logo, the letter strip and the caption
font, with its own captions if it likes, which may hold a clock and
countdowns and can be edited while the show is on air. kolmia-demo-assets
makes such a folder from a logo, five letters and a font, and checks one
before the show goes live. kolmia-demo-record draws a show into a video
file (H.264, VP9 or lossless FFV1) for streaming software on any system.
The menu entry starts the sample show; kolmia-demo FOLDER starts yours.")
# The libraries the programs link, found from the binaries (FFmpeg's of the release that builds
# it, for kolmia-demo-record), and the font the sample links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the sample show links to, and GdkPixbuf's loaders for SVG and WebP logos, which
# kolmia-demo-assets reads through the library without linking them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, librsvg2-common, webp-pixbuf-loader")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
