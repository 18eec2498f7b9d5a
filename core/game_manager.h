#pragma once
// The game controller of the main scene. One class; each group of its methods is defined in the
// folder named at the group, and core reaches the groups above it only through `hooks`.
#include <memory>
#include <string>
#include <vector>

#include "core/controller_hooks.h"
#include "core/game_data.h"
#include "platform/engine/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace gh {
class Prefs;
class Storage;
}  // namespace gh
class SaveFile;

class GameManager : public gh::Behaviour<GameManager> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;
    struct objSpecification {
        std::string objName;
        int32_t price = 0;
        int32_t crushCoins = 0;
        bool isPurchase = false;
    };
    struct ShreSpec {
        bool isPurchase = false;
        int32_t price = 0;
    };

    static GameManager* Instance;
    static const char* const dataFile;
    static const char* const kSaveFailedToast;  // shown when a save cannot be written

    // Machine contents and templates.
    std::vector<ObjRef> chunk;
    std::vector<ObjRef> breakAbleObject;    // templates in object-index order
    std::vector<ObjRef> currentUseObjects;  // placeable templates
    std::vector<ObjRef> previewPurchaseModel;
    ObjRef rootSliceObject;
    bool isStarted = false;
    ObjRef shred1, shred2;
    ObjRef CurshCoinShowUi;
    ObjRef dustParticle;
    gh::Ref<gh::ParticleEffect> Destroy_Done_Particle;

    // Settings controls.
    gh::Ref<gh::Button> Vibrate;
    gh::Ref<gh::Toggle> musicSoundBt;
    std::string musicOn, musicOff, VibrateOn, vibrateOff;

    // Labels.
    gh::Ref<gh::Label> coinsShowUI, storeCoinShow, spinnerCoinShow, homeKeyShow, giftCoinShow,
        LvlUp_coinShow;

    // Panels and dialogs.
    ObjRef noEnoughCoins;
    ObjRef dailyRewardPopUp;  // in the dialog layer; opened and closed by TimeManager
    ObjRef popUpRoot, Spinner, quitPopUp, settingPopUp, storePopUp, keysPopUp;
    ObjRef ShopButton;
    ObjRef coinMoveParticle;
    float crushCoinReward = 0;
    bool randomObjects = true;
    std::vector<ObjRef> currentCrushObject;

    // Machine looks.
    ObjRef shredderModel, controlPanelShredder;
    std::vector<gh::Color> shredderMat{3, gh::Color(0)};
    std::vector<gh::Color> Blade_Color_Mat{3, gh::Color(0)};
    gh::MaterialPtr bladeMat;
    std::vector<ObjRef> keys;
    std::string fullKey, transKey;

    GameData data;
    std::string path;

    std::vector<ObjRef> All_Machine_Obj, all_M_dots;
    int32_t machine_id = 0;
    std::vector<ObjRef> All_Machine_Obj_Model, All_Blade_Obj_Model;
    ObjRef Machine_Main_Object;
    std::vector<gh::Ref<gh::Label>> Anim_TXT_obj;
    int32_t TMP_Anim_ID = 0;

    std::vector<objSpecification> defaultSpec;
    std::vector<ShreSpec> defaultshred;

    std::vector<ObjRef> BOX_OBJ_POS;  // the slots
    float VibrateTime = 0;
    int32_t Spawn_Blank_POS = 0;
    int32_t Current_Spawn_ID = 0;
    bool IS_TAP_Enable = false;

    // Stats (economy/controller_stats.cpp).
    enum Upgrades { Speed = 0, Power = 1, Gold = 2 };
    std::vector<gh::Ref<gh::Label>> upgradesText;  // speed level, price; power ...; gold ...
    Upgrades upgrade = Speed;

    // The shop (economy/controller_shop.cpp).
    std::vector<ObjRef> instanceObjects;  // object entries, entry i for object i
    std::vector<ObjRef> shredderMachine;  // machine entries, entry i for machine i
    gh::Ref<gh::Label> shopTitleAllObject, popUpCarPrice, popUpShredPrice;
    int32_t objectCounter = 0, shredderCounter = 0;
    ObjRef buyItemPop, buyShrederPopUp;

    // Unlocks (economy/controller_unlocks.cpp).
    ObjRef newObjectUnlockPopUP;
    gh::Ref<gh::Label> objectUnlockTitle;

    // Levels (economy/controller_levels.cpp).
    gh::Ref<gh::Label> LVL_TXT;
    std::vector<int32_t> LVL_Target;
    int32_t Curent_LVL_Target = 5;
    int32_t Current_Crush_count = 0;
    ObjRef LVL_UP_Dialog_Obj;
    bool IS_LVLUP_Dialog = false;
    ObjRef winKeyPopUp;  // the key-won dialog: no level-up opens while it is shown

    // Gift boxes on the keys panel (rewards/controller_rewards.cpp): entry k of `giftBox` is box
    // k closed, entry k of `giftCoins` the same box opened, whose child 1 holds the amount.
    std::vector<ObjRef> giftBox, giftCoins;

    // The spinner's prize dialogs (shown by rewards/spinner_manager.cpp).
    ObjRef spinCoinWinPopUp, speedPopUp, energeyPopUp;
    gh::Ref<gh::Label> spinCoinWinTxt, speedPopTxt, energypopTxt;

    // Steps of the folders above core, added by their `join_*` functions.
    ControllerHooks hooks;

    GameManager();
    GameManager(const GameManager&);
    ~GameManager() override;

    // Creation, first frame and each frame (core/game_manager.cpp).
    void awake() override;
    void start() override;
    void update() override;
    void run(const std::vector<ControllerHooks::Step>& steps);
    void run(const std::vector<ControllerHooks::Switch>& steps, bool on);

    // Save data (core/game_manager.cpp).
    void SaveJsonData();
    void ReadJsonData();
    void SetDefaultCarSpecification();

    // Settings and controls (core/game_manager.cpp).
    void musicSoundListener(bool value);
    void vibrateListener();
    void SoundManage(int value);
    void shredOnOff();
    void Reset();
    void TimeScaleManage(int) {}
    void SoundPlay(int) {}
    void CheckingIt() {}

    // Coins (core/controller_coins.cpp).
    int32_t coin_balance() const;  // the coin text as a number (a usable record always has one)
    void GiveReward(float i);
    void DecreaseCurrency(float i);
    gh::Seq Wait_Coin_Inc(float val_rewd);
    void CoinsUpdate();
    void FreeCoin_For_Testing() { GiveReward(500); }
    void FreeCoin_For_Testing_2() { GiveReward(10000); }

    // Slots and spawning (objects/controller_objects.cpp).
    void BT_Add_New_Object();
    void BT_Add_New_Object(int POS_ID, int OBJ_ID);
    void _Check_Object_Count();
    gh::Seq Wait_For_FirstObject_DefaultADD();

    // Dropping and merging (objects/controller_objects.cpp).
    void Set_Current_Drag_CrunchObj(gh::SceneObject& crunch);
    void BT_Merge_Same_Object();
    void _Check_Merge_or_not();
    void Merge_BTN_Check(bool IS_enable);
    gh::Seq Wait_For_Merge(ObjRef AA, ObjRef BB, int Target_A);

    // Crushing, the machine browser and rotation (machine/controller_machine.cpp).
    void StartCheckChildObject();
    void CheckChildObject();
    void CheckUpList();
    void deleteCurrentObject();
    bool IS_Machine_Start() const;
    void BT_Machine_NXT();
    void BT_Machine_Prev();
    void CheckMachine_Rotation();

    // Vibration and advertising, forwarded to services/ (core/controller_services.cpp).
    void DoVibrate();
    void BT_Show_Banner_ADS();
    void BT_HideBanner_ADS();
    void CallIns();
    gh::Seq showInsAds();
    void CallVideoAd();           // a free spin for a rewarded video
    void CallVideoAd_FreeCoin();  // 500 free coins for a rewarded video
    void GetFreeSpinnerWatchVideo();
    void Sucess_Free_Coin(float i);
    // What the advertising facade calls when a rewarded video has been watched.
    static void Grant_Video_Reward(int reward);

    // Stats (economy/controller_stats.cpp).
    void CurrentUpgrade(int value);
    void UpgradeBuy(float price);
    void ConfirmUpgradePurchase();
    void getUpgradeSpPwGl();
    void SpeedCalculate();
    void powerCalculate();
    void GoldCalculate();

    // The shop (economy/controller_shop.cpp).
    void getDetailsObject();
    void getShrederObject();
    void SetUISpecification();
    void purchaseCar(int price, int itemNumber);
    void purchaseShredder(int price, int itemNumber);
    void Show_NotEnoughCoin_Dialog();
    void ConfirmPurchase();
    void ConfirmShredderPurchase();

    // Unlocks (economy/controller_unlocks.cpp).
    void Free_Object_Unlock();
    void addUnlockObjects();
    void ShowNewObjectUnlock(int value);

    // Levels (economy/controller_levels.cpp).
    void LVL_Target_SET();
    void Check_LVL_UP();
    void BT_LVL_UP();

    // Gift boxes (rewards/controller_rewards.cpp).
    void OpenGift(int boxNumber);
    gh::Seq DelayForGift();

    // The record as a new player starts with it (first-run values and default lists).
    GameData first_run_record() const;
    gh::Prefs& prefs() const;

  private:
    // Hides every machine browser entry and dot but `id` (core/game_manager.cpp).
    void show_machine_entry(int id);
    void apply_first_run_values(GameData& d) const;
    SaveFile& save_file();
    std::shared_ptr<SaveFile> save_file_;
    bool first_run_ = false;
};

// The preference store, which the program sets up before any scene.
gh::Prefs& prefs_of(gh::Engine& e);

// True when the object is set, alive and shown.
inline bool shown(const gh::Ref<gh::SceneObject>& o) {
    return o && o->active_self();
}
inline void set_shown(const gh::Ref<gh::SceneObject>& o, bool on) {
    if (o) o->set_active(on);
}
