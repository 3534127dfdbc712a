# ovrin_add_qml_module(<target> URI <uri> ...)
#
# qt_add_qml_module() for a static library of this program, without a plugin.
# The engine registers a module's types the first time a document imports
# it, through the registration the module's generated code makes as the
# program starts; a plugin would add nothing but its lookup, and every static
# plugin in the program is parsed again by each of Qt's plugin lookups
# (accessibility, image formats, network, platform), all through start-up.
#
# A static library only brings the objects that something refers to, and
# nothing refers to the generated registration: whatever links <target> is
# told to take it in (--undefined), so linking the library is enough to have
# its types.
function(ovrin_add_qml_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "")
    if(NOT arg_URI)
        message(FATAL_ERROR "ovrin_add_qml_module(${target}): URI is required")
    endif()
    qt_add_qml_module(${target} URI ${arg_URI} NO_PLUGIN ${arg_UNPARSED_ARGUMENTS})
    # void qml_register_types_<uri with '_' for '.'>(), as the C++ ABI names it.
    string(REPLACE "." "_" function "qml_register_types_${arg_URI}")
    string(LENGTH "${function}" length)
    target_link_options(${target} INTERFACE "LINKER:--undefined=_Z${length}${function}v")
endfunction()
