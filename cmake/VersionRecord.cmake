# vortelle_add_version_record(<target> [VERSION a.b.c.d])
# Gives an executable its fixed version record (default: the project version).
function(vortelle_add_version_record target)
endfunction()
