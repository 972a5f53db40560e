# Run by cpack once the files are installed into its staging folder, before
# it packs them: what cpack made there has the modes the umask left, and the
# packages' must be the same whatever it is. Folders and programs are 0755,
# every other file 0644.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry ${entries})
  if(IS_SYMLINK ${entry})
    continue()
  endif()
  if(IS_DIRECTORY ${entry} OR entry MATCHES "/bin/[^/]+$")
    file(CHMOD ${entry} PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
