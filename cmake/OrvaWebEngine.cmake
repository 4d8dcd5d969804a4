# Qt WebEngine through pkg-config: Debian's CMake files of WebEngine pull in the Qt Quick delegate
# plugin, whose library lives in a package the program does not need, and then fail to configure.
# PkgConfig::QTWEBENGINE holds the widgets and the core.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QTWEBENGINE REQUIRED GLOBAL IMPORTED_TARGET Qt6WebEngineWidgets Qt6WebEngineCore)
# Qt's own targets bring its definitions (QT_NO_DEBUG in release builds), which the precompiled Qt
# header of ui/ was made with.
set_property(TARGET PkgConfig::QTWEBENGINE APPEND PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Widgets Qt6::PrintSupport)
