/*
 * Reads the plug-in whole and gives its bytes to pluginSourceMap, with a callback that looks for
 * the debug file from the plug-in's own folder.
 */
#include "wyciszak/host/pe/source_map_windows.h"

#include <windows.h>

#include <algorithm>

#include "wyciszak/host/system/system_windows.h"

SourceMap loadSourceMap(const std::string& path) {
  const std::wstring full = fullPathOf(toWide(path));
  std::string bytes;
  uint64_t size = 0;
  DWORD error = 0;
  // A size that differs from the bytes held counts as a failed read, giving an empty map.
  if (!readFile(full, bytes, size, error) || size != bytes.size()) return SourceMap();
  const std::wstring folder = folderOf(full);
  return pluginSourceMap(bytes, [&folder](const std::string& name, std::string& debugBytes) {
    std::wstring file = folder + toWide(name);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    uint64_t debugSize = 0;
    DWORD debugError = 0;
    return readFile(file, debugBytes, debugSize, debugError) && debugSize == debugBytes.size();
  });
}
