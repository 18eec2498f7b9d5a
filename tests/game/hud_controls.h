#pragma once
// The HUD's controls and boxes, each drawn on its own: what a layout must keep on the screen and
// clear of the others.
inline const char* const kHud[] = {"CoinBox",
                                   "KeyBox",
                                   "LevelBadge",
                                   "LevelProgress",
                                   "Open_storePopUp",
                                   "Open_settingPopUp",
                                   "Open_Spinner",
                                   "Open_keysPopUp",
                                   "Open_dailyRewardPopUp",
                                   "BT_UPG_Add_Object",
                                   "BT_UPG_MERGE_Object",
                                   "BT_UPGRADE_Income",
                                   "BT_Tap_To_Speed_Inc"};
