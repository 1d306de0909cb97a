"""Python helpers of the tools: model files, contours, field-point lattices,
the Gmsh and polygon importer. Needs Debian's python3-numpy; the importer
also python3-meshio (tools/install-deps.sh --import)."""
