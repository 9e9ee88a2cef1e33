// The artwork of the windows: icon IDI_TORVA and bitmap IDB_SIDE_PICTURE, the same files as the
// Win32 program's resources, compiled into the front end's library.

#include <QIcon>
#include <QPixmap>

#include "platform/qt/qt_windows.h"

// The resource initialiser of this static library must be called by hand, or the linker leaves
// the artwork out. Outside any namespace: Q_INIT_RESOURCE declares the initialiser where it
// stands.
static void LoadArtwork() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(torva_artwork);
        return true;
    }();
    (void)loaded;
}

QPixmap SidePicture() {
    LoadArtwork();
    // The bitmap holds twice its layout size: shown at 120 x 264, with every pixel of a
    // 200 % screen.
    QPixmap picture(":/torva/side_picture.bmp");
    picture.setDevicePixelRatio(2.0);
    return picture;
}

QIcon ProgramIcon() {
    LoadArtwork();
    return QIcon(":/torva/torva.ico");
}
