# What `cmake --install` puts where, and the Debian package built from it.
#
# <prefix>/bin/lirova finds its modules in <prefix>/lib/lirova/, the same
# place relative to the program wherever the prefix is.
set(LIROVA_MODULE_DIR lib/lirova)

install(TARGETS lirova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every MODULE library under src/ is one of the program's modules; tests and
# tools build none that belong in the install.
function(lirova_collect_modules directory out)
  set(found)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    lirova_collect_modules(${child} child_found)
    list(APPEND found ${child_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
lirova_collect_modules(${PROJECT_SOURCE_DIR}/src LIROVA_MODULES)
if(LIROVA_MODULES)
  install(TARGETS ${LIROVA_MODULES} LIBRARY DESTINATION ${LIROVA_MODULE_DIR})
endif()

configure_file(${PROJECT_SOURCE_DIR}/data/org.lirova.lirova.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/generated/org.lirova.lirova.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/data/lirova.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/lirova.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/generated/org.lirova.lirova.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/db/schema.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/lirova)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/create-feedback-db.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/lirova)
install(FILES ${PROJECT_SOURCE_DIR}/config/settings.example.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lirova)

# cpack -G DEB. Depends: what dpkg-shlibdeps finds in the installed ELF files
# (the modules bring libcurl and MariaDB Connector/C), plus what is loaded at
# run time by name and so invisible to it.
set(CPACK_PACKAGE_NAME lirova)
set(CPACK_PACKAGE_VENDOR "Lirova")
set(CPACK_PACKAGE_CONTACT "Lirova developers <lirova@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find, play and download songs from six Chinese music services")
set(CPACK_PACKAGE_DESCRIPTION "Lirova searches NetEase, QQ Music, Kugou, Kuwo, Xiami and Baidu Music
through one web aggregator, plays songs in its player strip, downloads them
with their tags and lyrics, and sends feedback to a MariaDB table.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lirova)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(LIROVA_RUNTIME_DEPENDS
  # Qt plugins: the window system (X11 and Wayland), the SVG window icon, Chinese dialogs
  qt6-qpa-plugins qt6-wayland libqt6svg6 qt6-translations-l10n
  # what the player needs to decode the songs
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # Chinese text, and emoji in titles and singers' names
  fonts-noto-cjk fonts-noto-color-emoji
  # opens folders and web pages
  xdg-utils
  # the user's library (favourites, lists, history, the queue); named here as
  # well, so that the package asks for it whichever part of the program links it
  libsqlite3-0)
list(JOIN LIROVA_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-client")
set(CPACK_GENERATOR DEB)
include(CPack)
