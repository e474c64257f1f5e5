#include "wyciszak/host/child/plugin_loader_windows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "wyciszak/host/child/plugin_guard_windows.h"
#include "wyciszak/host/pe/pe_probe.h"
#include "wyciszak/host/system/system_windows.h"

namespace {

constexpr char kExport[] = "_IMessageProc@4";
// Names under which a build without a module-definition file exports the same function.
constexpr const char* kNearExports[] = {"IMessageProc", "IMessageProc@4", "_IMessageProc"};

bool isFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring moduleFileName(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, &name[0], static_cast<DWORD>(name.size()));
    if (length == 0) return std::wstring();
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

// The whole file at path, for the probe; UNKNOWN when it cannot be read whole.
FoundDll foundAt(const std::wstring& path, bool beside) {
  FoundDll dll;
  uint64_t size = 0;
  DWORD error = 0;
  if (!path.empty() && readFile(path, dll.bytes, size, error) && size == dll.bytes.size()) {
    dll.state = FoundDll::FOUND;
    dll.beside = beside;
  }
  return dll;
}

// The file the loader would take for a DLL the plug-in (or a DLL beside it) imports: one of
// that name already in the process, else the one in the plug-in's folder (the loader is told
// to search there first), else where Windows looks for it.
FoundDll findDll(const std::string& name, const std::wstring& folder) {
  if (name.find_first_of("\\/:") != std::string::npos) return FoundDll{};  // not judged
  const std::wstring wide = toWide(name);
  const HMODULE loaded = GetModuleHandleW(wide.c_str());
  if (loaded != nullptr) return foundAt(moduleFileName(loaded), false);
  const std::wstring local = folder + wide;
  if (isFile(local)) return foundAt(local, true);
  // Mapped, not started: nothing of the DLL runs.
  const HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (module == nullptr) {
    FoundDll missing;
    if (GetLastError() == ERROR_MOD_NOT_FOUND) missing.state = FoundDll::MISSING;
    return missing;
  }
  const std::wstring file = moduleFileName(module);
  FreeLibrary(module);
  return foundAt(file, false);
}

// The export the host calls, when the plug-in forwards it to another DLL.
struct Forwarder {
  bool forwarded = false;
  std::string dll;
  ImportedFunction function;
};

Forwarder forwarderOf(const std::string& bytes) {
  Forwarder forwarder;
  const ExportTable exports = readExports(bytes);
  const Export* entry = findExport(exports, ImportedFunction{kExport, 0, false});
  forwarder.forwarded = entry != nullptr && !entry->forwarder.empty() &&
                        splitForwarder(entry->forwarder, forwarder.dll, forwarder.function);
  return forwarder;
}

// Whether the module in memory is the image in bytes, by the headers the loader copies as
// they stand (the file's name does not tell: Wine names a built-in DLL after the path asked).
bool isImageOf(HMODULE module, const std::string& bytes) {
  const auto* base = reinterpret_cast<const char*>(module);
  DosHeader dos;
  std::memcpy(&dos, base, sizeof dos);
  const size_t compared = 4 + sizeof(CoffHeader) + offsetof(OptionalHeader32, sizeOfImage) + 4;
  if (dos.peOffset > bytes.size() || bytes.size() - dos.peOffset < compared) return false;
  if (std::memcmp(bytes.data(), base, sizeof dos) != 0) return false;
  // The optional header's image base is rewritten when the image is moved: compared up to it,
  // and from the section alignment on.
  const size_t imageBase = 4 + sizeof(CoffHeader) + offsetof(OptionalHeader32, imageBase);
  const char* file = bytes.data() + dos.peOffset;
  const char* memory = base + dos.peOffset;
  return std::memcmp(file, memory, imageBase) == 0 &&
         std::memcmp(file + imageBase + 4, memory + imageBase + 4, compared - imageBase - 4) == 0;
}

std::string cannotLoad(const std::string& path, const std::string& why) {
  return "cannot load the plug-in " + path + ": " + why;
}

}  // namespace

bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
  const std::wstring full = fullPathOf(toWide(path));
  const std::string fullText = fromWide(full);
  std::string bytes;
  uint64_t size = 0;
  DWORD failure = 0;
  if (!readFile(full, bytes, size, failure)) {
    error = cannotLoad(path, (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND
                                  ? "there is no file " + fullText
                                  : "cannot read " + fullText) +
                                 " (" + windowsError(failure, fullText) + ")");
    return false;
  }
  const PeImage image = probeImage(bytes, size);
  if (image.kind != PeImage::DLL32) {
    error = cannotLoad(path, describeImage(image));
    return false;
  }
  // What Windows would resolve against when it loads the plug-in, read before it runs: a DLL
  // that is missing, or a function it does not export, is named rather than left to the
  // loader (Wine's would stop the run at the first call of the function).
  const std::wstring folder = folderOf(full);
  const FindDll find = [&](const std::string& name) { return findDll(name, folder); };
  ImportProblem problem = resolveImports(bytes, find);
  const Forwarder forwarder = forwarderOf(bytes);
  if (problem.kind == ImportProblem::NONE && forwarder.forwarded) {
    problem = resolveForwarder(kExport, forwarder.dll, forwarder.function, find);
  }
  if (problem.kind != ImportProblem::NONE) {
    error = cannotLoad(path, describeImportProblem(problem));
    return false;
  }
  // The full path and the altered search order: the file named is loaded, never a DLL of the
  // same name from the host's folder, and its own folder is searched for what it imports.
  const HMODULE module = loadWatched(full);
  if (module == nullptr) {
    failure = GetLastError();
    std::string why = windowsError(failure, fullText);
    if (failure == ERROR_DLL_INIT_FAILED) {
      why = "its DllMain answered FALSE (" + why + ")";
    } else if (failure != ERROR_MOD_NOT_FOUND) {
      error = "cannot load the plug-in " + path + " (" + why + ")";
      return false;
    }
    error = cannotLoad(path, why);
    return false;
  }
  // A DLL that bears the name of a system DLL may come back as the system's own (Wine always
  // takes its built-in one): that is not the plug-in named.
  if (!isImageOf(module, bytes)) {
    unloadPlugin(module);
    error = cannotLoad(path,
                       "Windows loaded a system DLL of the same name instead; rename the plug-in");
    return false;
  }
  // GetProcAddress follows a forwarder to a DLL already loaded, or one found where Windows
  // looks, which the plug-in's folder is not: a target beside the plug-in is loaded first,
  // from there, and stays for the run, as one GetProcAddress loads itself does.
  if (forwarder.forwarded && GetModuleHandleW(toWide(forwarder.dll).c_str()) == nullptr &&
      isFile(folder + toWide(forwarder.dll)) &&
      loadWatched(folder + toWide(forwarder.dll)) == nullptr) {
    error = cannotLoad(path, "it forwards " + std::string(kExport) + " to " + forwarder.dll +
                                 ", which does not load (" +
                                 windowsError(GetLastError(), forwarder.dll) + ")");
    unloadPlugin(module);
    return false;
  }
  auto proc =
      reinterpret_cast<MessageProc>(reinterpret_cast<void*>(GetProcAddress(module, kExport)));
  if (proc == nullptr) {
    error = path + " does not export " + kExport;
    for (const char* alias : kNearExports) {
      if (GetProcAddress(module, alias) != nullptr) {
        error = path + " exports " + alias + "; the host looks for " + kExport +
                ": export it through a module-definition file (" + kExport + " = IMessageProc@4)";
        break;
      }
    }
    unloadPlugin(module);
    return false;
  }
  plugin.module = module;
  plugin.proc = proc;
  plugin.fullPath = fullText;
  return true;
}
