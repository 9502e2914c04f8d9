// A disk for the database's tests that can be made slow or full: an SQLite VFS that hands
// everything to the system's own, each write first waiting while the disk is slow, or failing
// as a full disk does. It is the default VFS while a SlowDisk is alive.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace test_support {

// Registers a copy of the system's default VFS with its file entry points replaced, so databases
// opened without naming a VFS go through it. SQLite calls Open for each file, which puts a File
// header in front of the system's own file object. Later calls on that file arrive through
// kMethods and are passed to the inner object, and only Write looks at the delay and the full
// flag. Connections opened through it have to be closed before it is destroyed, since their files
// point back to it.
class SlowDisk {
 public:
  SlowDisk() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "slow-disk";
    // SQLite allocates this many bytes per file, so they must hold both the header and the
    // system's file object: with 24 and 120 bytes, for example, it asks for 144 and the inner
    // object starts at byte 24.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    // Takes the place of the system VFS's own app data in the copy, which is why the callbacks
    // pass real_ on instead of the VFS they were given.
    vfs_.pAppData = this;
    vfs_.pNext = nullptr;
    vfs_.xOpen = Open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int sync) {
      return Real(v)->xDelete(Real(v), name, sync);
    };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      return Real(v)->xAccess(Real(v), name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
      return Real(v)->xFullPathname(Real(v), name, n, out);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SlowDisk() {
    // The system's VFS becomes the default again first; unregistering the default would leave
    // SQLite to pick any other.
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  // SQLite keeps the address of vfs_, and pAppData points to this object, so it must stay where it
  // was built.
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // Each write from now on takes this long first.
  void Slow(std::chrono::milliseconds each) { write_ms_ = static_cast<int>(each.count()); }
  // Every write from now on fails as on a full disk, or works again.
  void Full(bool full) { full_ = full; }

 private:
  struct File {
    // Must come first: SQLite sees only a sqlite3_file pointer, which is cast back to File.
    sqlite3_file base;
    sqlite3_file* real;
    SlowDisk* disk;
  };

  static sqlite3_vfs* Real(sqlite3_vfs* v) { return static_cast<SlowDisk*>(v->pAppData)->real_; }
  static sqlite3_file* RealFile(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Open(sqlite3_vfs* v, const char* name, sqlite3_file* file, int flags, int* out) {
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->disk = static_cast<SlowDisk*>(v->pAppData);
    const int rc = Real(v)->xOpen(Real(v), name, f->real, flags, out);
    // SQLite calls xClose, even after a failed open, exactly when pMethods is set, so this mirrors
    // what the system's open left.
    f->base.pMethods = f->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    SlowDisk* disk = reinterpret_cast<File*>(file)->disk;
    if (const int ms = disk->write_ms_.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Checked after the wait, so a disk both slow and full fails late, and nothing reaches the
    // real file.
    if (disk->full_) return SQLITE_FULL;
    return RealFile(file)->pMethods->xWrite(RealFile(file), data, amount, offset);
  }

  // The entries are positional and must keep the order of sqlite3_io_methods; version 3 makes
  // SQLite consider the shared memory and fetch entries too.
  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return RealFile(f)->pMethods->xClose(RealFile(f)); },
      [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return RealFile(f)->pMethods->xRead(RealFile(f), data, amount, offset);
      },
      Write,
      [](sqlite3_file* f, sqlite3_int64 size) {
        return RealFile(f)->pMethods->xTruncate(RealFile(f), size);
      },
      [](sqlite3_file* f, int flags) { return RealFile(f)->pMethods->xSync(RealFile(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) {
        return RealFile(f)->pMethods->xFileSize(RealFile(f), size);
      },
      [](sqlite3_file* f, int lock) { return RealFile(f)->pMethods->xLock(RealFile(f), lock); },
      [](sqlite3_file* f, int lock) { return RealFile(f)->pMethods->xUnlock(RealFile(f), lock); },
      [](sqlite3_file* f, int* out) {
        return RealFile(f)->pMethods->xCheckReservedLock(RealFile(f), out);
      },
      [](sqlite3_file* f, int op, void* arg) {
        return RealFile(f)->pMethods->xFileControl(RealFile(f), op, arg);
      },
      [](sqlite3_file* f) { return RealFile(f)->pMethods->xSectorSize(RealFile(f)); },
      [](sqlite3_file* f) { return RealFile(f)->pMethods->xDeviceCharacteristics(RealFile(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return RealFile(f)->pMethods->xShmMap(RealFile(f), page, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return RealFile(f)->pMethods->xShmLock(RealFile(f), offset, n, flags);
      },
      [](sqlite3_file* f) { RealFile(f)->pMethods->xShmBarrier(RealFile(f)); },
      [](sqlite3_file* f, int remove) {
        return RealFile(f)->pMethods->xShmUnmap(RealFile(f), remove);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return RealFile(f)->pMethods->xFetch(RealFile(f), offset, amount, out);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return RealFile(f)->pMethods->xUnfetch(RealFile(f), offset, page);
      },
  };

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_;
  // Atomic, as is full_, so a test can change it while another thread writes; 0 means no wait.
  std::atomic<int> write_ms_ = 0;
  std::atomic<bool> full_ = false;
};

}  // namespace test_support
