# The Windows Installer package (target `msi`): the programs of this build, the Windows readme
# and the licence, gathered in one folder and built by wixl into
# build/<preset>/packages/kamplo-ic-test-<version>-<win32|win64>.msi. With a code-signing
# certificate set, osslsigncode signs the programs and the package; without one, nothing is
# signed and the step is skipped.
set(KAMPLO_SIGN_CERTIFICATE "" CACHE FILEPATH
    "A PKCS#12 (.pfx) code-signing certificate; empty: the programs and packages are not signed")
set(KAMPLO_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "A file holding the certificate's password (kept off every command line)")
set(KAMPLO_SIGN_TIMESTAMP_URL "" CACHE STRING "A time-stamping server for signatures, if any")
find_program(KAMPLO_WIXL wixl)
find_program(KAMPLO_OSSLSIGNCODE osslsigncode)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(msi_arch x86)
else()
  set(msi_arch x64)
endif()
set(stage ${CMAKE_CURRENT_BINARY_DIR}/msi)
set(msi ${CMAKE_BINARY_DIR}/packages/kamplo-ic-test-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}.msi)
set(wxs ${CMAKE_CURRENT_SOURCE_DIR}/windows/kamplo-ic-test.wxs)

set(sign_programs)
set(sign_package)
if(KAMPLO_SIGN_CERTIFICATE)
  if(NOT KAMPLO_OSSLSIGNCODE)
    message(FATAL_ERROR "KAMPLO_SIGN_CERTIFICATE is set, but osslsigncode is not installed")
  endif()
  set(sign_args -pkcs12 ${KAMPLO_SIGN_CERTIFICATE} -n "KAMPLO-IC Test" -h sha256)
  if(KAMPLO_SIGN_PASSWORD_FILE)
    list(APPEND sign_args -readpass ${KAMPLO_SIGN_PASSWORD_FILE})
  endif()
  if(KAMPLO_SIGN_TIMESTAMP_URL)
    list(APPEND sign_args -ts ${KAMPLO_SIGN_TIMESTAMP_URL})
  endif()
  foreach(program kamplo-ic-test kamplo-ic kamplo-ic-sim)
    list(APPEND sign_programs
         COMMAND ${KAMPLO_OSSLSIGNCODE} sign ${sign_args} -in ${stage}/${program}.exe
                 -out ${stage}/${program}.signed.exe
         COMMAND ${CMAKE_COMMAND} -E rename ${stage}/${program}.signed.exe ${stage}/${program}.exe)
  endforeach()
  set(sign_package COMMAND ${CMAKE_COMMAND} -E rename ${msi} ${msi}.unsigned
                   COMMAND ${KAMPLO_OSSLSIGNCODE} sign ${sign_args} -in ${msi}.unsigned -out ${msi}
                   COMMAND ${CMAKE_COMMAND} -E remove ${msi}.unsigned)
endif()

if(KAMPLO_WIXL)
  file(MAKE_DIRECTORY ${stage})
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kamplo-ic-test> $<TARGET_FILE:kamplo-ic>
            $<TARGET_FILE:kamplo-ic-sim> ${CMAKE_CURRENT_BINARY_DIR}/README.txt
            ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
            ${CMAKE_CURRENT_SOURCE_DIR}/kamplo-ic-test.ico ${stage}
    # What users install does not need the build's debugging information (as in the zip).
    COMMAND ${CMAKE_STRIP} ${stage}/kamplo-ic-test.exe ${stage}/kamplo-ic.exe
            ${stage}/kamplo-ic-sim.exe
    ${sign_programs}
    COMMAND ${KAMPLO_WIXL} -a ${msi_arch} -D Version=${PROJECT_VERSION} -D Arch=${msi_arch}
            -o ${msi} ${wxs}
    ${sign_package}
    WORKING_DIRECTORY ${stage}
    DEPENDS kamplo-ic-test kamplo-ic kamplo-ic-sim ${wxs} ${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt
    COMMENT "Windows Installer package ${msi}")
  # Built with the programs: the Wine tests install it.
  add_custom_target(msi ALL DEPENDS ${msi})
  set(KAMPLO_MSI ${msi} CACHE INTERNAL "")
  set(KAMPLO_MSI_STAGE ${stage} CACHE INTERNAL "")
  set(KAMPLO_MSI_SOURCE ${wxs} CACHE INTERNAL "")
  set(KAMPLO_MSI_ARCH ${msi_arch} CACHE INTERNAL "")
else()
  add_custom_target(msi COMMAND ${CMAKE_COMMAND} -E echo "wixl is not installed (Debian: wixl)"
                    COMMAND ${CMAKE_COMMAND} -E false)
endif()
