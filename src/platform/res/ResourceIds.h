#pragma once
// The numbers of the resources in res/ and of the controls and menu items in
// their tables. The tables and the code that binds them name the same ids;
// these are the one place the code spells them out.

// Dialog and menu tables (res/dialogs/ID.txt, res/menus/ID.txt).
enum EResourceId : int {
    kDialogPlayer = 102,
    kDialogPlaylist = 153,
    kMenuPlaylist = 154,
    kDialogEditTrack = 170,
    kDialogAbout = 180,
};

// Controls of the dialog tables; the player window's ids are also its
// commands. Labels without an id are -1 in the tables.
enum EControlId : int {
    // Player window (102)
    kControlNext = 1001,
    kControlStop = 1002,
    kControlPause = 1003,
    kControlPlay = 1004,
    kControlPrevious = 1005,
    kControlEject = 1007,
    kControlPower = 1008,
    kControlMinimize = 1009,
    kControlPlaylist = 1010,
    kControlTime = 1017,
    kControlTitle = 1018,
    kControlRepeatAll = 1021,
    kControlShuffle = 1022,
    kControlDisplay = 1023,
    kControlRepeatOne = 1041,
    kControlVolume = 1042,
    // Playlist window (153)
    kControlMoveDown = 1012,
    kControlRemove = 1013,
    kControlAddFile = 1014,
    kControlMoveUp = 1015,
    kControlList = 1016,
    // Edit Track dialog (170)
    kControlTrackTitle = 1024,
    kControlTrackArtist = 1026,
    kControlTrackAlbum = 1027,
    kControlTrackYear = 1028,
    kControlTrackGenre = 1029,
    kControlTrackComment = 1030,
    kControlTrackOk = 1031,
    kControlTrackReport = 1038,
    kControlTrackNumber = 1040,
    // About box (180)
    kControlAboutOk = 1,
};

// Items of the playlist window's menu (154).
enum EMenuItemId : int {
    kMenuClear = 32771,
    kMenuLoadPlaylist = 32772,
    kMenuSavePlaylist = 32773,
    kMenuClose = 32774,
    kMenuSelectAll = 32775,
    kMenuInvertSelect = 32776,
    kMenuUnselectAll = 32778,
    kMenuAbout = 32779,
    kMenuAddFolder = 32780,
    kMenuRemoveUnavailable = 32781,
    kMenuRemoveDuplicates = 32782,
    kMenuJumpToTrack = 32783,
};

// Bitmaps (res/bitmaps/ID.bmp). A button has a normal and a pressed picture;
// a mode image an off and an on picture, each with a hover form.
enum EBitmapId : int {
    kBitmapIcon = 128,
    kBitmapPauseDown = 131,
    kBitmapPause = 132,
    kBitmapPlayDown = 133,
    kBitmapPlay = 134,
    kBitmapPreviousDown = 135,
    kBitmapPrevious = 136,
    kBitmapStopDown = 137,
    kBitmapStop = 138,
    kBitmapNextDown = 140,
    kBitmapNext = 141,
    kBitmapEjectDown = 142,
    kBitmapEject = 143,
    kBitmapPower = 144,
    kBitmapPowerDown = 145,
    kBitmapMinimize = 146,
    kBitmapMinimizeDown = 148,
    kBitmapListOn = 149,
    kBitmapListHoverOn = 150,
    kBitmapListOff = 151,
    kBitmapListHoverOff = 152,
    kBitmapRepeatAllOff = 155,
    kBitmapRepeatAllOn = 156,
    kBitmapRepeatAllHoverOn = 157,
    kBitmapRepeatAllHoverOff = 158,
    kBitmapShuffleOn = 159,
    kBitmapShuffleHoverOn = 160,
    kBitmapShuffleOff = 161,
    kBitmapShuffleHoverOff = 162,
    kBitmapDisplayDown = 168,
    kBitmapDisplay = 169,
    kBitmapRepeatOneOn = 175,
    kBitmapRepeatOneHoverOn = 176,
    kBitmapRepeatOneOff = 177,
    kBitmapRepeatOneHoverOff = 178,
};
