# cmake -DHOME=<folder> -DSKINS=<built skins> -P FreshProgramFolder.cmake
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME}/skins)
file(GLOB packages ${SKINS}/*.agx)
file(COPY ${packages} DESTINATION ${HOME}/skins)
