# The Debian package (make package): every program, granuloma-sweep, the
# bundled parameter files, the menu entry and its icon, under /usr. The
# version is the project's (CMakeLists.txt, project()); the libraries the
# programs link are found by dpkg-shlibdeps, the scripts' needs are listed.
install(PROGRAMS scripts/granuloma-sweep DESTINATION ${CMAKE_INSTALL_BINDIR})
# The launcher finds its Python package in ../share/granuloma/python.
install(DIRECTORY scripts/granuloma_sweep DESTINATION ${CMAKE_INSTALL_DATADIR}/granuloma/python
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
file(GLOB GR_SWEEP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/granuloma_sweep/*.py)

# Debian's policy asks every package for its copyright and a compressed
# changelog in /usr/share/doc/<package> (changelog.gz: the package is
# native, its version has no Debian revision).
set(GR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/granuloma)
install(FILES share/doc/copyright DESTINATION ${GR_DOC_DIR})
configure_file(share/doc/changelog.Debian.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
set(GR_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
    OUTPUT ${GR_CHANGELOG}
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/changelog.Debian > ${GR_CHANGELOG}
    DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian)
add_custom_target(changelog ALL DEPENDS ${GR_CHANGELOG})
install(FILES ${GR_CHANGELOG} DESTINATION ${GR_DOC_DIR})

# A manual page for every program, from its --help (help2man), compressed
# as Debian's policy asks.
find_program(GR_HELP2MAN help2man)
if(GR_HELP2MAN)
    set(GR_MANUALS)
    foreach(entry
            "granuloma|$<TARGET_FILE:granuloma>|watch and steer a granuloma simulation in windows"
            "granuloma-run|$<TARGET_FILE:granuloma-run>|run a granuloma simulation without a display"
            "granuloma-map|$<TARGET_FILE:granuloma-map>|draw maps of saved granuloma states"
            "granuloma-export|$<TARGET_FILE:granuloma-export>|write saved granuloma states as CSV tables"
            "granuloma-sweep|${PROJECT_SOURCE_DIR}/scripts/granuloma-sweep|ensembles and parameter sweeps of granuloma-run")
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        list(GET fields 1 program)
        list(GET fields 2 summary)
        set(manual ${CMAKE_BINARY_DIR}/man/${name}.1.gz)
        # granuloma-sweep's help comes from its package.
        set(sources)
        if(name STREQUAL "granuloma-sweep")
            set(sources ${GR_SWEEP_SOURCES})
        endif()
        add_custom_command(
            OUTPUT ${manual}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${GR_HELP2MAN} --no-info --no-discard-stderr
                    --version-string=${PROJECT_VERSION} --name=${summary}
                    --output=${CMAKE_BINARY_DIR}/man/${name}.1 ${program}
            COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/man/${name}.1
            DEPENDS ${program} ${sources}
            VERBATIM)
        list(APPEND GR_MANUALS ${manual})
    endforeach()
    add_custom_target(manuals ALL DEPENDS ${GR_MANUALS})
    install(FILES ${GR_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: the package will hold no manual pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME granuloma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Granuloma developers <granuloma@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "agent-based model of a tuberculosis granuloma in brain tissue")
set(CPACK_PACKAGE_DESCRIPTION
    "Runs and shows a two-dimensional agent-based model of a tuberculosis\n\
granuloma forming in brain tissue: macrophages, microglia, three kinds of\n\
T cell, bacteria and two diffusing chemical fields on a grid of\n\
20-micrometre compartments. The desktop program (granuloma) watches,\n\
pauses, inspects and steers a run in an OpenGL view; granuloma-run runs\n\
headless, granuloma-sweep runs ensembles and sweeps on GNU parallel or\n\
Slurm, granuloma-map maps saved states and granuloma-export writes them as\n\
CSV tables.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# granuloma-sweep: Python with NumPy and SciPy (sampling, statistics) and
# Matplotlib (collect's and compare's pictures), GNU parallel for its runs;
# movies need ffmpeg, pictures a GL driver (Mesa's, software rendering where
# there is no other), Slurm sweeps a Slurm client.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3, python3-numpy, python3-scipy, python3-matplotlib, parallel")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "slurm-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
