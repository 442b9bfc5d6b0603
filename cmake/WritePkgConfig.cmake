# Writes and installs Spyr's .pc files at install time, so that they name
# the prefix installed to, also a `cmake --install --prefix` one. The
# variables' values hold the paths as they are, for --variable; Cflags and
# Libs quote them, so that pkg-config hands out a path with blanks or other
# shell characters escaped ("-I/opt/my\ prefix/include").
# Set by the install rule: spyr_pc_names (each NAME, from NAME.pc.in in
# spyr_pc_templates to NAME.pc in spyr_pc_outputs), spyr_pc_libdir,
# spyr_pc_includedir, spyr_pc_plugindir (relative to the prefix or
# absolute), spyr_pc_plugin_file, spyr_pc_version.

# '#' opens a comment in a .pc file unless escaped. Within the quotes a '"'
# or '\' would be read as quoting, and '$' may start a variable: refused
# before anything is written, since no pkg-config would hand those back.
function(spyr_pc_value out path)
  if(path MATCHES "[\"\\\\$\n]")
    message(FATAL_ERROR "pkg-config cannot carry the path '${path}' in a .pc file ('\"', '\\', '$' and line "
                        "breaks cannot be escaped there); install under another prefix")
  endif()
  string(REPLACE "#" "\\#" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

spyr_pc_value(spyr_pc_prefix "${CMAKE_INSTALL_PREFIX}")
# Where the files go, before the values become .pc text.
if(IS_ABSOLUTE "${spyr_pc_libdir}")
  set(spyr_pc_destination "${spyr_pc_libdir}/pkgconfig")
else()
  set(spyr_pc_destination "${CMAKE_INSTALL_PREFIX}/${spyr_pc_libdir}/pkgconfig")
endif()
foreach(dir libdir includedir plugindir)
  spyr_pc_value(value "${spyr_pc_${dir}}")
  if(NOT IS_ABSOLUTE "${spyr_pc_${dir}}")
    set(value "\${prefix}/${value}")
  endif()
  set(spyr_pc_${dir} "${value}")
endforeach()
spyr_pc_value(spyr_pc_plugin_file "${spyr_pc_plugin_file}")

foreach(name IN LISTS spyr_pc_names)
  configure_file("${spyr_pc_templates}/${name}.pc.in" "${spyr_pc_outputs}/${name}.pc" @ONLY)
  file(INSTALL DESTINATION "${spyr_pc_destination}" TYPE FILE FILES "${spyr_pc_outputs}/${name}.pc")
endforeach()
