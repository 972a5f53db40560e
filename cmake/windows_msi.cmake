# Makes the Windows installer from a folder that holds what it installs
# (kav.exe, kav-cli.exe, LICENSE.txt, README.txt, kav.ico):
#   cmake -DVERSION=1.0 -DSTAGE=dir -DWXS=data/windows/kav.wxs -DOUT=kav.msi -P windows_msi.cmake
# wixl writes the tables of the .wxs; the system PATH entry, which it has no
# element for, is added to the package after it with msibuild.
foreach(var VERSION STAGE WXS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_msi.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)

# One ProductCode per version, the same whenever that version is built: a
# second build of one version is the same product to Windows (installing it
# over itself is refused or repairs), a new version upgrades the old one.
string(UUID product_code NAMESPACE 2D7B9E41-5C08-4F3A-96B1-0E8C4A7D3F25 NAME "KAV ${VERSION}" TYPE SHA1 UPPER)

get_filename_component(out ${OUT} ABSOLUTE)
get_filename_component(wxs ${WXS} ABSOLUTE)
execute_process(COMMAND ${WIXL} -a x64 -D Version=${VERSION} -D ProductCode=${product_code} -o ${out}.part ${wxs}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl failed on ${WXS}")
endif()
# The install folder at the end of the system PATH ('*'), set on install ('=')
# and taken out on uninstall ('-'); [~] keeps what PATH held.
execute_process(COMMAND ${MSIBUILD} ${out}.part -q
  "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
  -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('Path', '=-*PATH', '[~];[INSTALLDIR]', 'Programs')"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild could not add the PATH entry to ${out}.part")
endif()
file(RENAME ${out}.part ${out})
