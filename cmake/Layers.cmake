# qinghe_layer(<target> <folder> [<spelling>])
# Gives a library the include paths of its layer. Headers are included by their folder's path
# ("engine/Convert.h"), but the source tree's root is on no include path, where every folder would
# be in reach. Instead each library has two roots of its own in the build tree, holding links:
#   - its own sources see its whole folder as <spelling>/ (subfolders such as a backend's, and
#     files included from beside the sources, like tables);
#   - the targets that link it see only the headers at the top of the folder, as <spelling>/*.h.
# So a file reaches only the layers its target links (PUBLIC links pass on): an include of a layer
# above fails to compile with "No such file". <folder> is relative to the project's root;
# <spelling> is the path includes use for it, <folder> unless given.
function(qinghe_layer target folder)
    set(spelling ${folder})
    if(ARGC GREATER 2)
        set(spelling ${ARGV2})
    endif()
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    # A root for each spelling, so that links made before a folder moved never stand in the way.
    string(MAKE_C_IDENTIFIER ${spelling} key)
    set(root ${CMAKE_BINARY_DIR}/layers/${target}/${key})
    cmake_path(GET spelling PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/own/${parent} ${root}/public/${spelling})
    file(CREATE_LINK ${source} ${root}/own/${spelling} SYMBOLIC)
    # A header added later links on the next build, which runs CMake again for it. A link left by
    # a header since removed points nowhere and finds nothing.
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    foreach(header ${headers})
        file(CREATE_LINK ${source}/${header} ${root}/public/${spelling}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PRIVATE ${root}/own INTERFACE ${root}/public)
endfunction()
