<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>LogArea</name>
    <message>
        <source>Log Area</source>
        <translation>ログ表示</translation>
    </message>
    <message>
        <source>Write To</source>
        <translation>ログ書出</translation>
    </message>
    <message>
        <source>Keep at End</source>
        <translation>末尾表示</translation>
    </message>
    <message>
        <source>Verbose</source>
        <translation>詳細情報込</translation>
    </message>
    <message>
        <source>Log not written to %1 : %2</source>
        <translation>ログを %1 に書き出せません : %2</translation>
    </message>
</context>
<context>
    <name>FitPane</name>
    <message>
        <source>Fit settings</source>
        <translation>フィット設定</translation>
    </message>
    <message>
        <source>Shows or hides the fields of the fit settings and the table of the fit&apos;s components</source>
        <translation>フィット設定の入力欄とフィット成分の表を表示／非表示にします</translation>
    </message>
    <message>
        <source>Stop Fit</source>
        <translation>フィット中止</translation>
    </message>
    <message>
        <source>Stops the fit that runs; nothing of it is kept</source>
        <translation>実行中のフィットを中止します。結果は残しません</translation>
    </message>
    <message>
        <source>PCA…</source>
        <translation>PCA…</translation>
    </message>
    <message>
        <source>Principal components of the M-ticked spectra, and target transformation of the other shown ones</source>
        <translation>M にチェックしたスペクトルの主成分分析と、表示中の他のスペクトルのターゲット変換</translation>
    </message>
    <message>
        <source>The components of the fit: a reference or the group the sample cannot tell apart, its weight and the weight&apos;s error</source>
        <translation>フィットの成分: 参照 (試料で区別できないものはグループ)、その重みと重みの誤差</translation>
    </message>
    <message>
        <source>no shift</source>
        <translation>シフトなし</translation>
    </message>
    <message>
        <source>shift ±%1 eV each</source>
        <translation>シフト ±%1 eV (参照ごと)</translation>
    </message>
    <message>
        <source>shift ±%1 eV</source>
        <translation>シフト ±%1 eV</translation>
    </message>
    <message>
        <source>%1 to %2 eV, up to %3 components, %4, %5</source>
        <translation>%1 ～ %2 eV、成分数 %3 まで、%4、%5</translation>
    </message>
    <message>
        <source>sum 1</source>
        <translation>和 = 1</translation>
    </message>
    <message>
        <source>free sum</source>
        <translation>和は自由</translation>
    </message>
    <message>
        <source>Fitting…</source>
        <translation>フィット中…</translation>
    </message>
    <message>
        <source>%1 of %2 combinations</source>
        <translation>%2 通り中 %1 通り</translation>
    </message>
</context>
<context>
    <name>FitResultModel</name>
    <message>
        <source>%1: the same material at another calibration</source>
        <translation>%1: 校正の異なる同じ物質</translation>
    </message>
    <message>
        <source>%1: not told apart</source>
        <translation>%1: 区別できません</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Weight</source>
        <translation>重み</translation>
    </message>
    <message>
        <source>± Error</source>
        <translation>± 誤差</translation>
    </message>
    <message>
        <source>Shift (eV)</source>
        <translation>シフト (eV)</translation>
    </message>
    <message>
        <source>%1 at %2 eV</source>
        <translation>%1 は %2 eV</translation>
    </message>
    <message>
        <source>%1: the same material at another calibration (%2)</source>
        <translation>%1: 校正の異なる同じ物質 (%2)</translation>
    </message>
    <message>
        <source>%1 ≈ %2 %3 + %4 %5: made up of two others</source>
        <translation>%1 ≈ %2 %3 + %4 %5: 他の二つの混合で表せます</translation>
    </message>
    <message>
        <source>Mixtures of two references not checked (they are with at most %1 references, 3 components or more and one common shift).</source>
        <translation>二つの参照の混合は調べていません (調べるのは参照 %1 個以下、成分数 3 以上、共通シフトの場合です)。</translation>
    </message>
    <message>
        <source>%1 ± %2</source>
        <translation>%1 ± %2</translation>
    </message>
</context>
<context>
    <name>FitSettingsPanel</name>
    <message>
        <source>Fit settings</source>
        <translation>フィット設定</translation>
    </message>
    <message>
        <source>Fit range</source>
        <translation>フィット範囲</translation>
    </message>
    <message>
        <source>Start of the fit range, eV from the edge energy</source>
        <translation>フィット範囲の始め (吸収端エネルギーからの eV)</translation>
    </message>
    <message>
        <source>to</source>
        <translation>～</translation>
    </message>
    <message>
        <source>End of the fit range, eV from the edge energy</source>
        <translation>フィット範囲の終わり (吸収端エネルギーからの eV)</translation>
    </message>
    <message>
        <source>eV from the edge</source>
        <translation>eV (吸収端から)</translation>
    </message>
    <message>
        <source>Components up to</source>
        <translation>成分数の上限</translation>
    </message>
    <message>
        <source>Every combination of 1 up to this many references is fitted</source>
        <translation>1 からこの数までの参照のすべての組合せをフィットします</translation>
    </message>
    <message>
        <source>Shift up to ±</source>
        <translation>シフト上限 ±</translation>
    </message>
    <message>
        <source>Bound on the energy shift fitted, eV (0: no shift)</source>
        <translation>フィットするエネルギーシフトの上限 eV (0: シフトなし)</translation>
    </message>
    <message>
        <source>eV</source>
        <translation>eV</translation>
    </message>
    <message>
        <source>one per reference</source>
        <translation>参照ごと</translation>
    </message>
    <message>
        <source>A shift of its own for each reference instead of one common shift</source>
        <translation>共通のシフトではなく参照ごとにシフトを求めます</translation>
    </message>
    <message>
        <source>Weights</source>
        <translation>重み</translation>
    </message>
    <message>
        <source>Whether the weights sum to 1 or are free (non-negative either way)</source>
        <translation>重みの和を 1 にするか自由にするか (いずれも非負)</translation>
    </message>
    <message>
        <source>sum to 1</source>
        <translation>和 = 1</translation>
    </message>
    <message>
        <source>free sum</source>
        <translation>和は自由</translation>
    </message>
    <message>
        <source>Group alike references, shifted up to</source>
        <translation>似た参照をまとめる。シフトの上限</translation>
    </message>
    <message>
        <source>References the sample&apos;s noise cannot tell apart (also at a shift up to this many eV) form a group, and a fit holds one of a group</source>
        <translation>試料のノイズでは区別できない参照 (この eV までのシフトを含む) を一つのグループとし、フィットにはグループから一つだけ使います</translation>
    </message>
    <message>
        <source>The largest shift between members of a group, eV</source>
        <translation>グループ内の参照間の最大シフト (eV)</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>誤差</translation>
    </message>
    <message>
        <source>How the weight errors are scaled</source>
        <translation>重みの誤差の見積もり方</translation>
    </message>
    <message>
        <source>residual correlation</source>
        <translation>残差の相関</translation>
    </message>
    <message>
        <source>grid spacing</source>
        <translation>格子間隔</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>既定値</translation>
    </message>
    <message>
        <source>The settings of the configuration again</source>
        <translation>設定ファイルの値に戻します</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not a number.</source>
        <translation>%1: 「%2」は数値ではありません。</translation>
    </message>
    <message>
        <source>%1: %2 is not from %3 to %4 eV.</source>
        <translation>%1: %2 は %3 ～ %4 eV の範囲外です。</translation>
    </message>
    <message>
        <source>Fit range start</source>
        <translation>フィット範囲の始め</translation>
    </message>
    <message>
        <source>Fit range end</source>
        <translation>フィット範囲の終わり</translation>
    </message>
    <message>
        <source>Fit range: the end %1 eV is not above the start %2 eV.</source>
        <translation>フィット範囲: 終わり %1 eV が始め %2 eV より大きくありません。</translation>
    </message>
    <message>
        <source>Shift bound</source>
        <translation>シフト上限</translation>
    </message>
    <message>
        <source>Group shift</source>
        <translation>グループのシフト</translation>
    </message>
</context>
<context>
    <name>PcaComponentModel</name>
    <message>
        <source>Component</source>
        <translation>成分</translation>
    </message>
    <message>
        <source>Eigenvalue</source>
        <translation>固有値</translation>
    </message>
    <message>
        <source>Variance %</source>
        <translation>分散 %</translation>
    </message>
    <message>
        <source>Cumulative %</source>
        <translation>累積 %</translation>
    </message>
    <message>
        <source>IND</source>
        <translation>IND</translation>
    </message>
    <message>
        <source>F-test p</source>
        <translation>F 検定 p</translation>
    </message>
</context>
<context>
    <name>PcaDialog</name>
    <message>
        <source>Principal components</source>
        <translation>主成分分析</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>Start of the common grid, eV (energies as shown)</source>
        <translation>共通格子の始め eV (表示のエネルギー)</translation>
    </message>
    <message>
        <source>to</source>
        <translation>～</translation>
    </message>
    <message>
        <source>End of the common grid, eV (energies as shown)</source>
        <translation>共通格子の終わり eV (表示のエネルギー)</translation>
    </message>
    <message>
        <source>eV</source>
        <translation>eV</translation>
    </message>
    <message>
        <source>Scaling</source>
        <translation>スケーリング</translation>
    </message>
    <message>
        <source>Plain: the spectra as they are; as Larch: each less its mean and scaled by its spread</source>
        <translation>そのまま: スペクトルをそのまま使います / Larch 方式: 各スペクトルから平均を引き標準偏差で割ります</translation>
    </message>
    <message>
        <source>plain</source>
        <translation>そのまま</translation>
    </message>
    <message>
        <source>as Larch</source>
        <translation>Larch 方式</translation>
    </message>
    <message>
        <source>Analyse</source>
        <translation>解析</translation>
    </message>
    <message>
        <source>Target transformation with</source>
        <translation>ターゲット変換の成分数</translation>
    </message>
    <message>
        <source>Components the targets are projected on</source>
        <translation>ターゲットを射影する成分の数</translation>
    </message>
    <message>
        <source>components</source>
        <translation>成分</translation>
    </message>
    <message>
        <source>The chosen target (normalised) and its projection on the components, with their difference below</source>
        <translation>選んだターゲット (規格化) と成分への射影、その差を下に表示</translation>
    </message>
    <message>
        <source>not normalised</source>
        <translation>規格化できません</translation>
    </message>
    <message>
        <source>no measured points over the whole range</source>
        <translation>範囲全体に測定点がありません</translation>
    </message>
    <message>
        <source>values that are not finite in the range</source>
        <translation>範囲内に有限でない値があります</translation>
    </message>
    <message>
        <source>range start &quot;%1&quot; is not a number</source>
        <translation>範囲の始め「%1」は数値ではありません</translation>
    </message>
    <message>
        <source>range end &quot;%1&quot; is not a number</source>
        <translation>範囲の終わり「%1」は数値ではありません</translation>
    </message>
    <message>
        <source>the range end is not above its start</source>
        <translation>範囲の終わりが始めより大きくありません</translation>
    </message>
    <message>
        <source>%1 spectra ticked; it takes at least 3</source>
        <translation>選択したスペクトルは %1 個です。3 個以上必要です</translation>
    </message>
    <message>
        <source>%1 spectra ticked; at most %2 at once</source>
        <translation>選択したスペクトルは %1 個です。一度に %2 個までです</translation>
    </message>
    <message>
        <source>No analysis: %1.</source>
        <translation>解析できません: %1。</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source> Left out: %1.</source>
        <translation> 除外: %1。</translation>
    </message>
    <message>
        <source>No analysis: fewer than 3 spectra cover %1 to %2 eV.</source>
        <translation>解析できません: %1 ～ %2 eV を覆うスペクトルが 3 個未満です。</translation>
    </message>
    <message>
        <source>No analysis: the range %1 to %2 eV holds no grid.</source>
        <translation>解析できません: 範囲 %1 ～ %2 eV に格子点がありません。</translation>
    </message>
    <message>
        <source>%1 spectra on %2 points from %3 to %4 eV: </source>
        <translation>%1 個のスペクトル、%3 ～ %4 eV の %2 点: </translation>
    </message>
    <message>
        <source>%1 components by the indicator function (its minimum), %2 by the F-test at 5 %.</source>
        <translation>指標関数 IND (最小値) で %1 成分、5 % の F 検定で %2 成分。</translation>
    </message>
    <message>
        <source>%1 components by Larch&apos;s rule.</source>
        <translation>Larch の規則で %1 成分。</translation>
    </message>
</context>
<context>
    <name>PcaTargetModel</name>
    <message>
        <source>can be a component</source>
        <translation>成分でありえます</translation>
    </message>
    <message>
        <source>cannot be a component</source>
        <translation>成分ではありえません</translation>
    </message>
    <message>
        <source>doubtful</source>
        <translation>疑わしい</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>χ²</source>
        <translation>χ²</translation>
    </message>
    <message>
        <source>SPOIL</source>
        <translation>SPOIL</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>判定</translation>
    </message>
</context>
<context>
    <name>PeriodicTable</name>
    <message>
        <source>
 Edges:
</source>
        <translation>
 吸収端:
</translation>
    </message>
    <message>
        <source>
 Fluo Lines:
</source>
        <translation>
 蛍光線:
</translation>
    </message>
    <message>
        <source>   %1: %2 keV
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation>全選択</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>None</source>
        <translation>全解除</translation>
    </message>
    <message>
        <source>Periodic Table</source>
        <translation>周期表</translation>
    </message>
    <message>
        <source>S</source>
        <translation>単</translation>
    </message>
    <message>
        <source>Th</source>
        <translation>閾値</translation>
    </message>
    <message>
        <source>H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>He</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Li</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ne</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Na</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Al</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Si</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ca</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ti</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Co</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ni</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Se</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Br</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ru</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Te</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ba</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Os</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Au</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Po</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Db</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>La</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ce</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ho</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Er</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ac</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Np</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Am</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Es</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Md</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lr</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Searcher</name>
    <message numerus="yes">
        <source>offline: %n works from the cache of %1</source>
        <translation>
            <numerusform>オフライン: %1 のキャッシュから %n 件のワーク</numerusform>
        </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Ends the running search and the downloads: queued ones do not start, running ones are aborted</source>
        <translation>実行中の検索とダウンロードを終了 (待機中は開始せず、実行中は中断)</translation>
    </message>
    <message>
        <source>First Peak</source>
        <translation>最初のピーク</translation>
    </message>
    <message>
        <source>Derivative</source>
        <translation>微分</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>角度</translation>
    </message>
    <message>
        <source>Centred</source>
        <translation>中心化</translation>
    </message>
    <message>
        <source>How Align Peaks and Compare align the spectra first</source>
        <translation>ピーク整列と比較で先に行う整列の方法</translation>
    </message>
    <message>
        <source>What Compare measures: the angle between the curves, or between the curves less their means</source>
        <translation>比較の尺度: 曲線間の角度、または平均を引いた曲線間の角度</translation>
    </message>
    <message>
        <source>&quot;%1&quot; names no element: the works found get no edge</source>
        <translation>「%1」は元素名ではない: 見つかったワークには吸収端がない</translation>
    </message>
    <message>
        <source>Diagnostic files of works that fail to read go to %1</source>
        <translation>読み取れなかったワークの診断ファイルの保存先: %1</translation>
    </message>
    <message>
        <source>Dropped file not added : %1 : %2</source>
        <translation>ドロップしたファイルを追加しない : %1 : %2</translation>
    </message>
    <message>
        <source>not a local file</source>
        <translation>ローカルファイルではない</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>ファイルがない</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>開けない</translation>
    </message>
    <message>
        <source>no spectrum: fewer than two data lines</source>
        <translation>スペクトルではない: データ行が2行未満</translation>
    </message>
    <message>
        <source>Local file read : %1 : %2</source>
        <translation>ローカルファイル読込 : %1 : %2</translation>
    </message>
    <message>
        <source>read %1</source>
        <translation>%1 を読込</translation>
    </message>
    <message>
        <source>Stopped : %1 : %2 : %3 queued and %4 running downloads</source>
        <translation>停止 : %1 : %2 : 待機中 %3 件、実行中 %4 件のダウンロード</translation>
    </message>
    <message>
        <source>search ended</source>
        <translation>検索終了</translation>
    </message>
    <message>
        <source>no search running</source>
        <translation>実行中の検索なし</translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation>%1 / %2 ページ</translation>
    </message>
    <message>
        <source>page %1</source>
        <translation>%1 ページ</translation>
    </message>
    <message>
        <source>done, %1</source>
        <translation>完了, %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Search: %1, %2 works | Downloads: %3 queued, %4 running, %5 read, %6 failed</source>
        <translation>検索: %1, %2 件 | DL: 待機 %3, 実行中 %4, 読込 %5, 失敗 %6</translation>
    </message>
    <message>
        <source>1st Key Word [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2nd Key Word [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3rd Key Word [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Joined Key Words [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Catalog : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Reply Error : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Sucess to Receive Any Reply : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Ended by Reply Error : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Ended, Reply Is No JSON Catalog : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Ended, Reply Page %2 Does Not Advance Past Page %3 : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Ended After %2 Pages, the Most One Search Asks For : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Redirect : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Reply Abandoned : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Reply Holds No docs Array : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : %2 Works Over the Limit of %3 per Search Not Listed : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Search Ended After %2 Works, the Most One Search Lists : %1</source>
        <translation type="unfinished"></translation>
    </message>

    <message>
        <source>Kestix Search</source>
        <translation>Kestix 検索</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>XAFS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elem. Name:</source>
        <translation>元素名</translation>
    </message>
    <message>
        <source>Cu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PT</source>
        <translation>周期表</translation>
    </message>
    <message>
        <source>Edge:</source>
        <translation>吸収端</translation>
    </message>
    <message>
        <source>K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add. Words: </source>
        <translation>追加検索語句</translation>
    </message>
    <message>
        <source>(</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>or</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max. DLs</source>
        <translation>最大同時DL数</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>リトライ</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Retry for works that failed to download.た&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>ダウンロードを失敗したワークのダウンロードに再挑戦</translation>
    </message>
    <message>
        <source>Clr. on New S.</source>
        <translation>検索時自動クリア</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Matchs</source>
        <translation>検索結果</translation>
    </message>
    <message>
        <source>          0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DLs</source>
        <translation>DL数</translation>
    </message>
    <message>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clr. E Shift</source>
        <translation>シフト 0</translation>
    </message>
    <message>
        <source>Show LogS</source>
        <translation>ログ表示</translation>
    </message>
    <message>
        <source>Show Spectra</source>
        <translation>スペクトル表示</translation>
    </message>
    <message>
        <source>Drop Local Data</source>
        <translation>ローカルデータをドロップ</translation>
    </message>
    <message>
        <source>Top Ranks</source>
        <translation>類似度上位</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Display up to nth in order of similarity.。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>類似度が上位n番目までを表示対象にする(複数選択する)</translation>
    </message>
    <message>
        <source>5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sim. Th</source>
        <translation>類似度閾値</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Display spectra of which similarity is less than or equal to this val。ue.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>類似度の値(小さいほど類似)が指定した数値より小さいものを表示対象にする(複数選択する)。</translation>
    </message>
    <message>
        <source>0.8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Align Peaks</source>
        <translation>事前にピーク整列</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>スペクトル比較</translation>
    </message>
    <message>
        <source>Powered by Kestix XAFS Database :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E Shift[eV]</source>
        <translation>Eシフト[eV]</translation>
    </message>
    <message>
        <source>M</source>
        <translation>複</translation>
    </message>
    <message>
        <source>S</source>
        <translation>単</translation>
    </message>
    <message>
        <source>Sim.</source>
        <translation>類似</translation>
    </message>
    <message>
        <source>Rank</source>
        <translation>順位</translation>
    </message>
    <message>
        <source>Searcher : Catalog Reply Larger Than %2 Bytes Abandoned : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searcher : Earlier Search Stopped by a New Search : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Table…</source>
        <translation>表のエクスポート…</translation>
    </message>
    <message>
        <source>Writes the found and local works' table to a CSV file</source>
        <translation>検索結果とローカルデータの表を CSV ファイルに書き出す</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Copies the works' table as tab-separated text (pastes into a spreadsheet)</source>
        <translation>表をタブ区切りテキストとしてコピー (表計算ソフトに貼り付け可能)</translation>
    </message>
    <message>
        <source>Save normalised spectra…</source>
        <translation>規格化スペクトルを保存…</translation>
    </message>
    <message>
        <source>Writes the normalised curves of the shown works as XDI files into a folder</source>
        <translation>表示中のスペクトルの規格化曲線を XDI ファイルとしてフォルダに保存</translation>
    </message>
    <message>
        <source>Table exported : %1</source>
        <translation>表を書き出しました : %1</translation>
    </message>
    <message>
        <source>Table not exported : %1 : %2</source>
        <translation>表を書き出せません : %1 : %2</translation>
    </message>
    <message>
        <source>Not saved, cannot create the folder : %1</source>
        <translation>保存できません、フォルダを作成できません : %1</translation>
    </message>
    <message>
        <source>No spectra shown to save.</source>
        <translation>保存する表示中のスペクトルがありません。</translation>
    </message>
    <message>
        <source>Not saved, not normalised : %1</source>
        <translation>保存できません、規格化されていません : %1</translation>
    </message>
    <message>
        <source>Saved : %1</source>
        <translation>保存しました : %1</translation>
    </message>
    <message>
        <source>Not saved : %1 : %2</source>
        <translation>保存できません : %1 : %2</translation>
    </message>
    <message>
        <source>Export the works' table</source>
        <translation>表のエクスポート</translation>
    </message>
    <message>
        <source>CSV table (*.csv)</source>
        <translation>CSV 表 (*.csv)</translation>
    </message>
    <message>
        <source>Save normalised spectra into</source>
        <translation>規格化スペクトルの保存先</translation>
    </message>
    <message numerus="yes">
        <source>Table of %n works copied as tab-separated text.</source>
        <translation>
            <numerusform>%n 件の表をタブ区切りテキストとしてコピーしました。</numerusform>
        </translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Fits the S-selected spectrum as a linear combination of the M-ticked ones.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;S で選択したスペクトルを、M にチェックしたスペクトルの線形結合でフィットする。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message numerus="yes">
        <source>%n normalised spectra saved into %1</source>
        <translation>
            <numerusform>%n 件の規格化スペクトルを %1 に保存しました</numerusform>
        </translation>
    </message>
    <message>
        <source>Searcher : %2 Documents Without a String id Left Out : %1</source>
        <translation>Searcher : 文字列の id がない %2 件の文書を除外 : %1</translation>
    </message>
    <message>
        <source>Searcher : %2 Documents of Works Listed Already Left Out : %1 : %3</source>
        <translation>Searcher : 一覧済みのワークの文書 %2 件を除外 : %1 : %3</translation>
    </message>
    <message>
        <source>Save Workspace…</source>
        <translation>ワークスペースを保存…</translation>
    </message>
    <message>
        <source>Writes the search, the works listed with their shifts and selections, the local files' paths, the viewer's settings and the methods to a workspace file</source>
        <translation>検索条件、一覧のワーク（シフトと選択）、ローカルファイルのパス、ビューアの設定と手法をワークスペースファイルに書き出す</translation>
    </message>
    <message>
        <source>Save Workspace with Data…</source>
        <translation>データ込みでワークスペースを保存…</translation>
    </message>
    <message>
        <source>The same, with the local files' data kept in the workspace file</source>
        <translation>同じ内容を、ローカルファイルのデータもワークスペースファイルに含めて書き出す</translation>
    </message>
    <message>
        <source>Open Workspace…</source>
        <translation>ワークスペースを開く…</translation>
    </message>
    <message>
        <source>Restores the window from a workspace file: downloads the works listed, reads the local files again and applies shifts, selections and ranks</source>
        <translation>ワークスペースファイルからウィンドウを復元する：一覧のワークをダウンロードし、ローカルファイルを読み直し、シフト・選択・順位を適用する</translation>
    </message>
    <message>
        <source>Workspace</source>
        <translation>ワークスペース</translation>
    </message>
    <message>
        <source>Save Workspace</source>
        <translation>ワークスペースの保存</translation>
    </message>
    <message>
        <source>Workspaces (%1);;All files (*)</source>
        <translation>ワークスペース (%1);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Open Workspace</source>
        <translation>ワークスペースを開く</translation>
    </message>
    <message>
        <source>Workspace : data not kept : %1 : %2</source>
        <translation>ワークスペース : データを含めない : %1 : %2</translation>
    </message>
    <message>
        <source>Workspace saved : %1 : %2 found and %3 local works</source>
        <translation>ワークスペースを保存しました : %1 : 検索結果 %2 件、ローカル %3 件</translation>
    </message>
    <message>
        <source>Workspace not saved : %1 : %2</source>
        <translation>ワークスペースを保存しない : %1 : %2</translation>
    </message>
    <message>
        <source>Workspace not opened : %1 : %2</source>
        <translation>ワークスペースを開かない : %1 : %2</translation>
    </message>
    <message>
        <source>Workspace : %1 : %2</source>
        <translation>ワークスペース : %1 : %2</translation>
    </message>
    <message>
        <source>Workspace opened : %1 : %2 found works to download, %3 local works read</source>
        <translation>ワークスペースを開きました : %1 : ダウンロードするワーク %2 件、読み込んだローカルワーク %3 件</translation>
    </message>
    <message>
        <source>Workspace : local file not restored : %1 : %2</source>
        <translation>ワークスペース : ローカルファイルを復元しない : %1 : %2</translation>
    </message>
    <message>
        <source>no such group</source>
        <translation>そのグループはない</translation>
    </message>
    <message>
        <source>Window memory : %1</source>
        <translation>ウィンドウの記憶 : %1</translation>
    </message>
    <message>
        <source>Project group skipped : %1:%2 : %3</source>
        <translation>プロジェクトのグループを読み飛ばし : %1:%2 : %3</translation>
    </message>
    <message>
        <source>no group holds μ(E)</source>
        <translation>μ(E) を持つグループがない</translation>
    </message>
    <message>
        <source>Project read : %1 : %2 groups as local works, %3 skipped</source>
        <translation>プロジェクト読込 : %1 : ローカルワーク %2 グループ、読み飛ばし %3</translation>
    </message>
    <message>
        <source>Normalisation Settings</source>
        <translation>規格化設定</translation>
    </message>
</context>
<context>
    <name>Viewer</name>
    <message>
        <source>(Norm.)</source>
        <translation>値(規格化)</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Each Spectrum draw shifted by ... along y-ax.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;各スペクトルをy軸方向に一定値ずつシフトして表示&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Threshold for determining that the spectrum has crossed the absorption edge.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;「吸収端を越えた最初のピーク」と判断する閾値 &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Zoom In/Out : Mouse Wheel&lt;/p&gt;&lt;p&gt;Move View : Shift-key + Mouse-L&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;拡大/縮小 : マウスホイール回転&lt;/p&gt;&lt;p&gt;全体平行移動 : Shift + マウス左ドラッグ&lt;/p&gt;&lt;p&gt;単独移動(エネルギーシフト) : マウス左ドラッグ&lt;/p&gt;&lt;p&gt;スペクトルを隠す : マウス右クリック&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Align Peaks</source>
        <translation>ピーク整列</translation>
    </message>
    <message>
        <source>Auto Scale</source>
        <translation>自動スケール</translation>
    </message>
    <message>
        <source>Edge Energy [eV]</source>
        <translation>吸収端エネルギー[eV]</translation>
    </message>
    <message>
        <source>No spectra to compare.</source>
        <translation>比較元のスペクトルがない</translation>
    </message>
    <message>
        <source>No spectrum is selected to compare.</source>
        <translation>比較すべきスペクトルが選択されていない</translation>
    </message>
    <message>
        <source>Norm of a spectrum [%1] is abnormal : %2</source>
        <translation>選択されたスペクトル[%1]のノルムが以上 : %2</translation>
    </message>
    <message>
        <source>The selected spectrum has no data in the comparison window.</source>
        <translation>選択されたスペクトルには比較範囲のデータがない。</translation>
    </message>
    <message>
        <source>no data</source>
        <translation>データなし</translation>
    </message>
    <message>
        <source>Not ranked: %1 of %2 points of the comparison window have data</source>
        <translation>順位なし : 比較範囲の %2 点のうちデータがあるのは %1 点</translation>
    </message>
    <message>
        <source>Spectrum [%1] is not ranked: no data in the comparison window</source>
        <translation>スペクトル[%1]は順位なし : 比較範囲にデータがない</translation>
    </message>
    <message>
        <source>Norm of selected spectrum is abnormal : %1</source>
        <translation>選択元のスペクトルのノルムが異常 : %1</translation>
    </message>
    <message>
        <source>Normalized</source>
        <translation>規格化</translation>
    </message>
    <message>
        <source>Only Target</source>
        <translation>対象吸収端のみ</translation>
    </message>
    <message>
        <source>Reset Scale</source>
        <translation>スケールリセット</translation>
    </message>
    <message>
        <source>Shift By</source>
        <translation>積上表示</translation>
    </message>
    <message>
        <source>Show only S/M-Selected</source>
        <translation>単/複選択のみ表示</translation>
    </message>
    <message>
        <source>Th</source>
        <translation>閾値</translation>
    </message>
    <message>
        <source>Val.(Orig.): </source>
        <translation>値</translation>
    </message>
    <message>
        <source>Viewer</source>
        <translation>スペクトル表示</translation>
    </message>
    <message>
        <source>9000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>150</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XANES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E[eV]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>エクスポート…</translation>
    </message>
    <message>
        <source>Writes the chart as shown to a PNG, SVG or PDF file</source>
        <translation>表示中のグラフを PNG、SVG、PDF ファイルに書き出す</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>SVG 図 (*.svg)</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>Export chart</source>
        <translation>グラフのエクスポート</translation>
    </message>
    <message>
        <source>Chart exported : %1</source>
        <translation>グラフを書き出しました : %1</translation>
    </message>
    <message>
        <source>Chart not exported : %1 : %2</source>
        <translation>グラフを書き出せません : %1 : %2</translation>
    </message>
    <message>
        <source>not normalised</source>
        <translation>未規格化</translation>
    </message>
    <message>
        <source>no data in the fit range</source>
        <translation>フィット範囲にデータがない</translation>
    </message>
    <message>
        <source>covers only %1 % of the fit range</source>
        <translation>フィット範囲の %1 % しか覆っていない</translation>
    </message>
    <message>
        <source>values that are not finite in the fit range</source>
        <translation>フィット範囲に有限でない値がある</translation>
    </message>
    <message>
        <source>zero over the fit range</source>
        <translation>フィット範囲全体でゼロ</translation>
    </message>
    <message>
        <source>No spectra to fit.</source>
        <translation>フィットするスペクトルがない</translation>
    </message>
    <message>
        <source>No spectrum is selected to fit: choose the sample with its S button.</source>
        <translation>フィットするスペクトルが選択されていない: 試料を S ボタンで選択してください</translation>
    </message>
    <message>
        <source>No references to fit with: tick the M boxes of the references (Compare ticks the top ranks).</source>
        <translation>フィットに使う参照がない: 参照の M にチェックを入れてください (比較で上位がチェックされます)</translation>
    </message>
    <message>
        <source>Left out of the fit [%1]: %2</source>
        <translation>フィットから除外 [%1]: %2</translation>
    </message>
    <message>
        <source>%1 to %2 eV</source>
        <translation>%1 〜 %2 eV</translation>
    </message>
    <message>
        <source>Fit of [%1]: the spectrum does not normalise.</source>
        <translation>[%1] のフィット: スペクトルが規格化できない</translation>
    </message>
    <message>
        <source>Fit of [%1]: the spectrum covers too little of the fit range %2.</source>
        <translation>[%1] のフィット: スペクトルがフィット範囲 %2 を十分に覆っていない</translation>
    </message>
    <message>
        <source>Fit of [%1]: no ticked reference can take part in the fit range %2.</source>
        <translation>[%1] のフィット: フィット範囲 %2 で使えるチェック済みの参照がない</translation>
    </message>
    <message>
        <source>Fit of [%1]: %2 combinations of up to %3 of %4 references are more than %5; tick fewer references or lower the components.</source>
        <translation>[%1] のフィット: %4 個の参照から最大 %3 個の組み合わせ %2 通りは上限 %5 を超える。参照を減らすか成分数を下げてください</translation>
    </message>
    <message>
        <source>Fit of [%1]: the fit range %2 holds no grid.</source>
        <translation>[%1] のフィット: フィット範囲 %2 に格子点がない</translation>
    </message>
    <message>
        <source>Fit of [%1]: stopped.</source>
        <translation>[%1] のフィット: 中止した</translation>
    </message>
    <message>
        <source>Fit of [%1]: the fit settings are not valid: %2</source>
        <translation>[%1] のフィット: フィット設定が正しくない: %2</translation>
    </message>
    <message>
        <source>Fit of [%1]: fitting %2 references…</source>
        <translation>[%1] のフィット: %2 個の参照でフィット中…</translation>
    </message>
    <message>
        <source>a work no longer listed</source>
        <translation>一覧から消えたワーク</translation>
    </message>
    <message>
        <source>Fit of [%1]: a work of the fit was removed while it ran; nothing is shown.</source>
        <translation>[%1] のフィット: フィット中にワークが削除されたため、結果は表示しない</translation>
    </message>
    <message>
        <source>Fit of [%1]: %2</source>
        <translation>[%1] のフィット: %2</translation>
    </message>
    <message>
        <source>PCA: %1</source>
        <translation>PCA: %1</translation>
    </message>
    <message>
        <source>shifts %1 eV</source>
        <translation>シフト %1 eV</translation>
    </message>
    <message>
        <source>Fit of [%1]: no combination could be fitted in %2.</source>
        <translation>[%1] のフィット: %2 でフィットできる組み合わせがない</translation>
    </message>
    <message>
        <source>%1 ± %2</source>
        <translation>%1 ± %2</translation>
    </message>
    <message>
        <source>Fit of [%1]: weight %2 (%3 of %4 components)</source>
        <translation>[%1] のフィット: 重み %2 (成分 %3 / %4)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>no shift</source>
        <translation>シフトなし</translation>
    </message>
    <message>
        <source>shift %1 eV</source>
        <translation>シフト %1 eV</translation>
    </message>
    <message>
        <source>Fit of [%1]: %2 of %3 references, R-factor %4, %5; weights %6</source>
        <translation>[%1] のフィット: 参照 %3 個中 %2 成分, R因子 %4, %5; 重み %6</translation>
    </message>
    <message>
        <source> (the shift is the bound of %1 eV)</source>
        <translation> (シフトが上限 %1 eV に達している)</translation>
    </message>
    <message>
        <source>%1: no edge energy (%2 has no tabulated edge): type one in Edge Energy [eV].</source>
        <translation>%1: 吸収端エネルギーがない (%2 は表に吸収端がない): 吸収端エネルギー[eV] に入力する。</translation>
    </message>
    <message>
        <source>Align [%1]: %2</source>
        <translation>位置合わせ [%1]: %2</translation>
    </message>
    <message>
        <source>Align [%1]: the best shift is the bound of %2 eV: likely no match</source>
        <translation>位置合わせ [%1]: 最適シフトが上限の %2 eV: 一致しない可能性が高い</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>スペクトル比較</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>no tabulated edge</source>
        <translation>表に吸収端がない</translation>
    </message>
</context>
<context>
    <name>Work</name>
    <message>
        <source>Identify</source>
        <translation>同定</translation>
    </message>
    <message>
        <source>Search the repository at this spectrum's edge, rank every work found against it and fit the best</source>
        <translation>このスペクトルの吸収端でリポジトリを検索し、見つかったワークをすべて順位付けして上位をフィットします</translation>
    </message>
    <message>
        <source>%1 (cached)</source>
        <translation>%1（キャッシュ）</translation>
    </message>
    <message>
        <source>%1
from the cache of %2, the repository being out of reach</source>
        <translation>%1
リポジトリに接続できないため %2 のキャッシュから読み込み</translation>
    </message>
    <message>
        <source>Normalised in the guarded form (%1): the pre-edge and post-edge lines come close together away from the edge, so that side is divided by the edge step instead of the gap between the lines.</source>
        <translation>ガード付きの形で規格化 (%1): 吸収端から離れた所で吸収端前後の直線が近づくため、その側は直線間の差ではなく吸収端の段差で割っている。</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>HTTP %1 %2</source>
        <translation>HTTP %1 %2</translation>
    </message>
    <message>
        <source>timed out after %1 s</source>
        <translation>%1 秒でタイムアウト</translation>
    </message>
    <message>
        <source>larger than %1 bytes, abandoned</source>
        <translation>%1 バイトを超えたため中止</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>ネットワークエラー %1</translation>
    </message>
    <message>
        <source>empty reply</source>
        <translation>空の応答</translation>
    </message>
    <message>
        <source>not a zip archive</source>
        <translation>zip アーカイブではない</translation>
    </message>
    <message>
        <source>archive cut short</source>
        <translation>アーカイブが途中で切れている</translation>
    </message>
    <message>
        <source>no member of the archive could be unpacked</source>
        <translation>アーカイブのどのメンバーも展開できない</translation>
    </message>
    <message>
        <source>no data file in the archive</source>
        <translation>アーカイブにデータファイルがない</translation>
    </message>
    <message>
        <source>data file not readable as XAFS data</source>
        <translation>データファイルを XAFS データとして読めない</translation>
    </message>
    <message>
        <source>%1 of %2 MB</source>
        <translation>%1 / %2 MB</translation>
    </message>
    <message>
        <source>Work : Download Failed : %1 : %2</source>
        <translation>Work : ダウンロード失敗 : %1 : %2</translation>
    </message>
    <message>
        <source>Work : Saved : %1</source>
        <translation>Work : 保存 : %1</translation>
    </message>
    <message>
        <source>saved %1</source>
        <translation>%1 に保存</translation>
    </message>
    <message>
        <source>Work : Not Saved, No Data : %1 : %2</source>
        <translation>Work : データがないため保存しない : %1 : %2</translation>
    </message>
    <message>
        <source>no data read</source>
        <translation>データ未読込</translation>
    </message>
    <message>
        <source>Normalised by the short-scan method: the standard pre-edge and post-edge lines could not be fitted on this scan (too few points, or lines that run together near the edge). Set NORMALISATION strict to use the standard method only.</source>
        <translation>短スキャン法で規格化: このスキャンでは標準の吸収端前後の直線を当てはめられない (点が少ない、または吸収端付近で直線が重なる)。標準法のみにするには NORMALISATION strict を設定</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Check to Show the Spectrum&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>スペクトル表示</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Select Multi Spectra&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>複数スペクトル選択</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Select Single Spectrum&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>単一スペクトル選択</translation>
    </message>
    <message>
        <source>Can't Read Data</source>
        <translation>データ読取失敗</translation>
    </message>
    <message>
        <source>Data File Name</source>
        <translation>データファイル名</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>E Shift[eV]</source>
        <translation>Eシフト[eV]</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>吸収端</translation>
    </message>
    <message>
        <source>Key Words</source>
        <translation>キーワード</translation>
    </message>
    <message>
        <source>Meta Type</source>
        <translation>メタタイプ</translation>
    </message>
    <message>
        <source>No Data Name Found in Work</source>
        <translation>データ無(ワーク)</translation>
    </message>
    <message>
        <source>No Data Name in Meta</source>
        <translation>データ名無(メタ)</translation>
    </message>
    <message>
        <source>No Data in Work</source>
        <translation>データ無(ワーク)</translation>
    </message>
    <message>
        <source>No Meta</source>
        <translation>メタ無</translation>
    </message>
    <message>
        <source>Save Data</source>
        <translation>データ保存</translation>
    </message>
    <message>
        <source>Save Meta</source>
        <translation>メタ保存</translation>
    </message>
    <message>
        <source>Save XAFS</source>
        <translation>XAFS保存</translation>
    </message>
    <message>
        <source>Specimen</source>
        <translation>試料</translation>
    </message>
    <message>
        <source>Unknown Meta Type</source>
        <translation>メタタイプ不明</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>ワーク</translation>
    </message>
    <message>
        <source>ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>リトライ</translation>
    </message>
    <message>
        <source>GetZip : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GetZip Again : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Reply Error : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Reply Error Text : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Success to Receive Any Reply : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Reply Body Over %2 Bytes Abandoned : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : %2 Members Over %3 MiB Each Left Out : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : %2 Members Left Out, the Archive Unpacks to Over %3 MiB : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Redirect : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Reply Abandoned : %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Members Dropped, All Works Hold Their Limit of %2 MiB : %1 : %3 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Not Saved, %2 Was Saved for Another Work [%3] : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Not Saved, Member %2 Was Dropped to Bound Memory : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Received File Names in Work: %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Meta File is in Work: %1 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Meta Type : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Data Name Found in Meta: %1 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can't Read Data File in Work: %1 : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Not Saved, No Safe File Name for [%1] : %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work : Not Saved : %1 : %2</source>
        <translation>Work : 保存できません : %1 : %2</translation>
    </message>
    <message>
        <source>another file of the work failed: %1</source>
        <translation>同じワークの別のファイルを書けません: %1</translation>
    </message>
    <message>
        <source>no member of the archive could be unpacked: %1</source>
        <translation>アーカイブのどのメンバーも展開できない: %1</translation>
    </message>
    <message>
        <source>no data file in the archive; left out: %1</source>
        <translation>アーカイブにデータファイルがない。展開できなかったもの: %1</translation>
    </message>
    <message>
        <source>ZIP64 archive not supported</source>
        <translation>ZIP64 アーカイブには対応していない</translation>
    </message>
    <message>
        <source>Work : Member Left Out : %1 : %2 : %3</source>
        <translation>Work : 展開しなかったメンバー : %1 : %2 : %3</translation>
    </message>
    <message>
        <source>Work : ZIP64 Archive Not Supported : %1</source>
        <translation>Work : ZIP64 アーカイブには対応していない : %1</translation>
    </message>
    <message>
        <source>Work : No Diagnostic Files : %1 : %2</source>
        <translation>Work : 診断ファイルを書けない : %1 : %2</translation>
    </message>
</context>
<context>
    <name>ChartDemo</name>
    <message>
        <source>Chart Demo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shift + left drag: pan; wheel: zoom; right drag: zoom to the rectangle; double click: reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E = %1 eV, value = %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu K edge (synthetic)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChartPainter</name>
    <message>
        <source>%1: Not Normalized</source>
        <translation>%1: 未規格化</translation>
    </message>
    <message>
        <source>Pre-Line failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Post-Line failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>residual</source>
        <translation>残差</translation>
    </message>
    <message>
        <source>fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>Energy (eV)</source>
        <translation>エネルギー (eV)</translation>
    </message>
    <message>
        <source>Absorption μ(E)</source>
        <translation>吸収 μ(E)</translation>
    </message>
    <message>
        <source>Normalised absorption</source>
        <translation>規格化吸収</translation>
    </message>
    <message>
        <source>Normalised dμ/dE (1/eV)</source>
        <translation>規格化 dμ/dE (1/eV)</translation>
    </message>
    <message>
        <source>Difference from the target</source>
        <translation>比較元との差</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>…ほか %1 件</translation>
    </message>
    <message>
        <source>No target: the difference display needs one</source>
        <translation>比較元がない: 差の表示には比較元が要る</translation>
    </message>
    <message>
        <source>The target does not normalise: no difference to draw</source>
        <translation>比較元が規格化できない: 差は描けない</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Configuration : %1</source>
        <translation>設定 : %1</translation>
    </message>
</context>
<context>
    <name>IdentifyAction</name>
    <message>
        <source>Identify: the spectrum names no edge to search at</source>
        <translation>同定: スペクトルに検索できる吸収端がありません</translation>
    </message>
    <message>
        <source>Identify : %1 : searching at %2 %3</source>
        <translation>同定 : %1 : %2 %3 で検索</translation>
    </message>
    <message>
        <source>Identify: no work of %1 was read</source>
        <translation>同定: %1 のワークが読めませんでした</translation>
    </message>
    <message>
        <source>Identify: the spectrum has too little data in the comparison window</source>
        <translation>同定: 比較範囲にスペクトルのデータが足りません</translation>
    </message>
    <message>
        <source>Identify: no work of %1 could be ranked</source>
        <translation>同定: %1 のワークを順位付けできませんでした</translation>
    </message>
    <message>
        <source>Identify: %1 works of %2 ranked, the best %3 (%4°); the top %5 fitted</source>
        <translation>同定: %2 のワーク %1 件を順位付け、最良は %3 (%4°)、上位 %5 件をフィット</translation>
    </message>
</context>
<context>
    <name>CalibrateDialog</name>
    <message>
        <source>Calibrate</source>
        <translation>較正</translation>
    </message>
    <message>
        <source>To a reference spectrum</source>
        <translation>参照スペクトルに合わせる</translation>
    </message>
    <message>
        <source>Shifts the spectrum so that the derivative of its normalised curve matches the reference&apos;s from 30 eV below to 70 eV above the reference&apos;s edge (a foil measured alongside).</source>
        <translation>規格化曲線の微分が、参照の吸収端の 30 eV 下から 70 eV 上までで参照 (同時に測った箔) の微分に合うようにスペクトルをずらす。</translation>
    </message>
    <message>
        <source>To the tabulated edge</source>
        <translation>表の吸収端に合わせる</translation>
    </message>
    <message>
        <source>Shifts the spectrum so that its e0 falls on the tabulated energy of its edge.</source>
        <translation>e0 が表の吸収端エネルギーに来るようにスペクトルをずらす。</translation>
    </message>
    <message>
        <source>Largest shift [eV]</source>
        <translation>最大シフト [eV]</translation>
    </message>
    <message>
        <source>A spectrum whose edge lies further from the target is not calibrated: it is of another edge or element.</source>
        <translation>吸収端がこれより離れたスペクトルは較正しない: 別の吸収端か別の元素である。</translation>
    </message>
    <message>
        <source>Calibrate %1 (calibration shift now %2 eV)</source>
        <translation>%1 を較正 (現在の較正シフト %2 eV)</translation>
    </message>
    <message>
        <source>%1 %2 eV</source>
        <translation>%1 %2 eV</translation>
    </message>
    <message>
        <source>no tabulated edge</source>
        <translation>表に吸収端がない</translation>
    </message>
    <message>
        <source>Not calibrated: the spectrum does not normalise.</source>
        <translation>較正しない: スペクトルが規格化できない。</translation>
    </message>
    <message>
        <source>Not calibrated: the reference does not normalise (or is gone).</source>
        <translation>較正しない: 参照が規格化できない (または無くなった)。</translation>
    </message>
    <message>
        <source>Not calibrated: no tabulated edge.</source>
        <translation>較正しない: 表に吸収端がない。</translation>
    </message>
    <message>
        <source>Not calibrated: the derivatives have nothing in common with the reference&apos;s.</source>
        <translation>較正しない: 微分が参照の微分と一致するところがない。</translation>
    </message>
    <message>
        <source>Not calibrated: the edges lie %1 eV apart (the bound is %2 eV).</source>
        <translation>較正しない: 吸収端が %1 eV 離れている (上限は %2 eV)。</translation>
    </message>
    <message>
        <source>Shift found: %1 eV; the edge moves from %2 to %3 eV; calibration shift %4 eV.</source>
        <translation>求めたシフト: %1 eV; 吸収端は %2 から %3 eV へ; 較正シフト %4 eV。</translation>
    </message>
    <message>
        <source>Agreement of the derivatives: %1.</source>
        <translation>微分の一致度: %1。</translation>
    </message>
</context>
<context>
    <name>MergeDialog</name>
    <message>
        <source>Merge Scans</source>
        <translation>スキャンの統合</translation>
    </message>
    <message>
        <source>Average the absorption (mu)</source>
        <translation>吸収 (mu) を平均</translation>
    </message>
    <message>
        <source>Average the normalised curves</source>
        <translation>規格化曲線を平均</translation>
    </message>
    <message>
        <source>Each scan is normalised first, so that scans of different gain merge.</source>
        <translation>各スキャンを先に規格化するので、ゲインの違うスキャンも統合できる。</translation>
    </message>
    <message>
        <source>Leave out a scan deviating more than [times its noise]</source>
        <translation>ずれがこれを超えるスキャンを除く [ノイズの倍数]</translation>
    </message>
    <message>
        <source>Each scan is compared with the median of the others; one that differs from it by more than this many times what its noise alone gives is left out.</source>
        <translation>各スキャンを他のスキャンの中央値と比べ、ノイズだけで生じる差のこの倍数を超えて違うものを除く。</translation>
    </message>
    <message>
        <source>Keep deviating scans (only name them)</source>
        <translation>ずれたスキャンも残す (名前を示すだけ)</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>Merged</source>
        <translation>統合</translation>
    </message>
    <message>
        <source>Deviation / noise</source>
        <translation>ずれ / ノイズ</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>備考</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>統合</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>no</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>not normalised: left out</source>
        <translation>規格化できない: 除外</translation>
    </message>
    <message>
        <source>fewer than 2 points: left out</source>
        <translation>点が 2 つ未満: 除外</translation>
    </message>
    <message>
        <source>infinitely many</source>
        <translation>無限大</translation>
    </message>
    <message>
        <source>deviates %1 times its noise from the others (RMS %2): kept</source>
        <translation>他とノイズの %1 倍ずれている (RMS %2): 残す</translation>
    </message>
    <message>
        <source>deviates %1 times its noise from the others (RMS %2): left out</source>
        <translation>他とノイズの %1 倍ずれている (RMS %2): 除外</translation>
    </message>
    <message>
        <source>No merge: fewer than 2 scans (tick the M boxes of the scans to merge).</source>
        <translation>統合しない: スキャンが 2 つ未満 (統合するスキャンの M にチェックを入れる)。</translation>
    </message>
    <message>
        <source>No merge: the first scan, whose energies the merge takes, cannot be used.</source>
        <translation>統合しない: エネルギー点を与える最初のスキャンが使えない。</translation>
    </message>
    <message>
        <source>No merge: the scans have no energies in common.</source>
        <translation>統合しない: スキャンに共通のエネルギー範囲がない。</translation>
    </message>
    <message>
        <source>No merge: no two scans agree within their noise.</source>
        <translation>統合しない: ノイズの範囲で一致するスキャンが 2 つもない。</translation>
    </message>
    <message>
        <source>%1 of %2 scans merged over %3 to %4 eV (%5 points).</source>
        <translation>%2 スキャン中 %1 を %3 から %4 eV で統合 (%5 点)。</translation>
    </message>
    <message>
        <source>With fewer than 3 scans there is no median to compare them with.</source>
        <translation>スキャンが 3 つ未満では比べる中央値がない。</translation>
    </message>
    <message>
        <source>merged %1 (%2 of %3 scans)</source>
        <translation>統合 %1 (%3 スキャン中 %2)</translation>
    </message>
</context>
<context>
    <name>NormPanel</name>
    <message>
        <source>Normalisation Settings</source>
        <translation>規格化設定</translation>
    </message>
    <message>
        <source>No work chosen</source>
        <translation>ワークが選ばれていない</translation>
    </message>
    <message>
        <source>e0 [eV]</source>
        <translation>e0 [eV]</translation>
    </message>
    <message>
        <source>The edge energy (as shown); empty or &quot;auto&quot;: the method finds it.</source>
        <translation>吸収端エネルギー (表示上); 空か &quot;auto&quot;: 手法が求める。</translation>
    </message>
    <message>
        <source>Edge step</source>
        <translation>エッジステップ</translation>
    </message>
    <message>
        <source>The edge step the curve is divided by; empty or &quot;auto&quot;: the step of the fitted lines at e0.</source>
        <translation>曲線を割るエッジステップ; 空か &quot;auto&quot;: e0 での当てはめ直線の差。</translation>
    </message>
    <message>
        <source>Pre-edge [eV from e0]</source>
        <translation>吸収端前 [e0 から eV]</translation>
    </message>
    <message>
        <source>Where the pre-edge region starts, eV relative to e0 (such as -150); empty or &quot;auto&quot;: the method&apos;s region.</source>
        <translation>吸収端前領域の始まり、e0 からの eV (例 -150); 空か &quot;auto&quot;: 手法の領域。</translation>
    </message>
    <message>
        <source>to</source>
        <translation>～</translation>
    </message>
    <message>
        <source>Where the pre-edge region ends, eV relative to e0 (such as -30).</source>
        <translation>吸収端前領域の終わり、e0 からの eV (例 -30)。</translation>
    </message>
    <message>
        <source>Post-edge [eV from e0]</source>
        <translation>吸収端後 [e0 から eV]</translation>
    </message>
    <message>
        <source>Where the post-edge region starts, eV relative to e0 (such as 50); empty or &quot;auto&quot;: the method&apos;s region.</source>
        <translation>吸収端後領域の始まり、e0 からの eV (例 50); 空か &quot;auto&quot;: 手法の領域。</translation>
    </message>
    <message>
        <source>Where the post-edge region ends, eV relative to e0 (such as 800).</source>
        <translation>吸収端後領域の終わり、e0 からの eV (例 800)。</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>手法</translation>
    </message>
    <message>
        <source>adaptive: e0 on the main edge, lines the data support; fallback: the standard method with the short-scan lines where it fails; strict: the standard method only.</source>
        <translation>adaptive: 主な吸収端の e0 とデータが支える直線; fallback: 標準手法、失敗したところは短スキャンの直線; strict: 標準手法のみ。</translation>
    </message>
    <message>
        <source>All Auto</source>
        <translation>すべて自動</translation>
    </message>
    <message>
        <source>Empties every field: the method finds e0, the regions and the step.</source>
        <translation>全欄を空にする: e0、領域、ステップは手法が求める。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>Normalises the chosen work with these settings (Return in a field does the same).</source>
        <translation>選んだワークをこの設定で規格化する (欄で Return を押しても同じ)。</translation>
    </message>
    <message>
        <source>Apply to All Shown</source>
        <translation>表示中すべてに適用</translation>
    </message>
    <message>
        <source>Normalises every shown work with these settings.</source>
        <translation>表示中のすべてのワークをこの設定で規格化する。</translation>
    </message>
    <message>
        <source>Calibrate…</source>
        <translation>較正…</translation>
    </message>
    <message>
        <source>Shifts the chosen work&apos;s energies so that its edge matches a reference spectrum (a foil) or the tabulated edge; the shift becomes its calibration.</source>
        <translation>選んだワークのエネルギーをずらして吸収端を参照スペクトル (箔) か表の吸収端に合わせる; そのシフトが較正になる。</translation>
    </message>
    <message>
        <source>Merge M-Ticked…</source>
        <translation>M 選択を統合…</translation>
    </message>
    <message>
        <source>Averages the shown works whose M box is ticked (replicate scans) into a new local work, leaving out a scan that deviates beyond its noise.</source>
        <translation>M にチェックのある表示中のワーク (繰り返しスキャン) を平均して新しいローカルワークにする; ノイズを超えてずれたスキャンは除く。</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a number (empty or &quot;auto&quot; leaves it to the method)</source>
        <translation>%1: &apos;%2&apos; は数値ではない (空か &quot;auto&quot; なら手法に任せる)</translation>
    </message>
    <message>
        <source>%1 must be above 0, not %2</source>
        <translation>%1 は 0 より大きくなければならない (%2 ではなく)</translation>
    </message>
    <message>
        <source>%1: give both ends of the region, or neither</source>
        <translation>%1: 領域の両端を入れるか、どちらも入れない</translation>
    </message>
    <message>
        <source>%1: the region must start below where it ends (%2 to %3 eV)</source>
        <translation>%1: 領域の始まりは終わりより下でなければならない (%2 ～ %3 eV)</translation>
    </message>
    <message>
        <source>adaptive</source>
        <translation>adaptive</translation>
    </message>
    <message>
        <source>short-scan</source>
        <translation>短スキャン</translation>
    </message>
    <message>
        <source>standard</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>straight line</source>
        <translation>直線</translation>
    </message>
    <message>
        <source>level</source>
        <translation>定数</translation>
    </message>
    <message>
        <source>Victoreen curve</source>
        <translation>Victoreen 曲線</translation>
    </message>
    <message>
        <source>no edge found</source>
        <translation>吸収端が見つからない</translation>
    </message>
    <message>
        <source>the pre-edge line could not be fitted</source>
        <translation>吸収端前の直線が当てはまらない</translation>
    </message>
    <message>
        <source>the post-edge line could not be fitted</source>
        <translation>吸収端後の直線が当てはまらない</translation>
    </message>
    <message>
        <source>neither line could be fitted</source>
        <translation>どちらの直線も当てはまらない</translation>
    </message>
    <message>
        <source>the post-edge line is not above the pre-edge line at e0</source>
        <translation>e0 で吸収端後の直線が吸収端前の直線より上にない</translation>
    </message>
    <message>
        <source>not normalised yet</source>
        <translation>まだ規格化していない</translation>
    </message>
    <message>
        <source>fallback</source>
        <translation>fallback</translation>
    </message>
    <message>
        <source>strict</source>
        <translation>strict</translation>
    </message>
    <message>
        <source>Not normalised: %1</source>
        <translation>未規格化: %1</translation>
    </message>
    <message>
        <source>auto: %1</source>
        <translation>自動: %1</translation>
    </message>
    <message>
        <source>%1 method: e0 %2 eV, edge step %3</source>
        <translation>%1 手法: e0 %2 eV、エッジステップ %3</translation>
    </message>
    <message>
        <source>pre-edge: %1 over %2 to %3 eV; post-edge: %4 over %5 to %6 eV</source>
        <translation>吸収端前: %2 ～ %3 eV で %1; 吸収端後: %5 ～ %6 eV で %4</translation>
    </message>
    <message>
        <source>e0</source>
        <translation>e0</translation>
    </message>
    <message>
        <source>Pre-edge start</source>
        <translation>吸収端前の始まり</translation>
    </message>
    <message>
        <source>Pre-edge end</source>
        <translation>吸収端前の終わり</translation>
    </message>
    <message>
        <source>Post-edge start</source>
        <translation>吸収端後の始まり</translation>
    </message>
    <message>
        <source>Post-edge end</source>
        <translation>吸収端後の終わり</translation>
    </message>
    <message>
        <source>Pre-edge</source>
        <translation>吸収端前</translation>
    </message>
    <message>
        <source>Post-edge</source>
        <translation>吸収端後</translation>
    </message>
</context>
<context>
    <name>WorkTools</name>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Calibrated [%1] to %2: moved %3 eV, calibration shift %4 eV</source>
        <translation>[%1] を %2 に較正: 移動 %3 eV、較正シフト %4 eV</translation>
    </message>
    <message>
        <source>Merge: %1: %2</source>
        <translation>統合: %1: %2</translation>
    </message>
    <message>
        <source>Merged %1 of %2 scans into [%3] (%4): %5</source>
        <translation>%2 スキャン中 %1 を [%3] に統合 (%4): %5</translation>
    </message>
    <message>
        <source>No shown spectra to set the normalisation of.</source>
        <translation>規格化を設定する表示中のスペクトルがない。</translation>
    </message>
    <message>
        <source>Normalisation of [%1]: %2 (%3): %4</source>
        <translation>[%1] の規格化: %2 (%3): %4</translation>
    </message>
    <message>
        <source>absorption</source>
        <translation>吸収</translation>
    </message>
    <message>
        <source>all auto</source>
        <translation>すべて自動</translation>
    </message>
    <message>
        <source>e0 %1 eV</source>
        <translation>e0 %1 eV</translation>
    </message>
    <message>
        <source>edge step %1</source>
        <translation>エッジステップ %1</translation>
    </message>
    <message>
        <source>normalised</source>
        <translation>規格化した</translation>
    </message>
    <message>
        <source>normalised curves</source>
        <translation>規格化曲線</translation>
    </message>
    <message>
        <source>not normalised: %1</source>
        <translation>規格化できない: %1</translation>
    </message>
    <message>
        <source>post-edge %1 to %2 eV</source>
        <translation>吸収端後 %1 ～ %2 eV</translation>
    </message>
    <message>
        <source>pre-edge %1 to %2 eV</source>
        <translation>吸収端前 %1 ～ %2 eV</translation>
    </message>
    <message>
        <source>Normalisation of %1 shown works: %2 (%3): %4 normalised</source>
        <translation>表示中の %1 ワークの規格化: %2 (%3): %4 件規格化した</translation>
    </message>
    <message>
        <source>, %1 not (%2%3)</source>
        <translation>、%1 件できない (%2%3)</translation>
    </message>
    <message>
        <source>, ...</source>
        <translation>、…</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Export chart</source>
        <translation>グラフのエクスポート</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>ファイル:</translation>
    </message>
    <message>
        <source>The file to write: .png, .svg or .pdf</source>
        <translation>書き出すファイル: .png, .svg または .pdf</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>参照…</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>形式:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>サイズ:</translation>
    </message>
    <message>
        <source>Width of the figure</source>
        <translation>図の幅</translation>
    </message>
    <message>
        <source>×</source>
        <translation>×</translation>
    </message>
    <message>
        <source>Height of the figure</source>
        <translation>図の高さ</translation>
    </message>
    <message>
        <source>Millimetres, inches or pixels (pixels at the resolution below)</source>
        <translation>ミリ、インチまたはピクセル (ピクセルは下の解像度で)</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>in</source>
        <translation>in</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>Resolution (dpi):</source>
        <translation>解像度 (dpi):</translation>
    </message>
    <message>
        <source>Pixels per inch of the PNG picture; texts and lines keep their size in points</source>
        <translation>PNG 画像の 1 インチあたりのピクセル数。文字と線はポイントでの大きさを保つ</translation>
    </message>
    <message>
        <source>Font size (pt):</source>
        <translation>文字サイズ (pt):</translation>
    </message>
    <message>
        <source>Size of every text at the figure's size, points</source>
        <translation>図のサイズでのすべての文字の大きさ (ポイント)</translation>
    </message>
    <message>
        <source>Colours:</source>
        <translation>色:</translation>
    </message>
    <message>
        <source>A colour for each curve</source>
        <translation>曲線ごとに色を変える</translation>
    </message>
    <message>
        <source>The colours of the lists (found, local, target)</source>
        <translation>リストの色 (検索結果、ローカル、比較元)</translation>
    </message>
    <message>
        <source>Legend:</source>
        <translation>凡例:</translation>
    </message>
    <message>
        <source>Best corner</source>
        <translation>最適な隅</translation>
    </message>
    <message>
        <source>Top left</source>
        <translation>左上</translation>
    </message>
    <message>
        <source>Top right</source>
        <translation>右上</translation>
    </message>
    <message>
        <source>Bottom left</source>
        <translation>左下</translation>
    </message>
    <message>
        <source>Bottom right</source>
        <translation>右下</translation>
    </message>
    <message>
        <source>Right of the chart</source>
        <translation>グラフの右</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Energy range (eV):</source>
        <translation>エネルギー範囲 (eV):</translation>
    </message>
    <message>
        <source>Exactly</source>
        <translation>指定する</translation>
    </message>
    <message>
        <source>Draw exactly this energy range; otherwise the chart's</source>
        <translation>このエネルギー範囲をそのまま描く。指定しなければグラフの範囲</translation>
    </message>
    <message>
        <source>to</source>
        <translation>～</translation>
    </message>
    <message>
        <source>Vertical range:</source>
        <translation>縦軸の範囲:</translation>
    </message>
    <message>
        <source>Draw exactly this vertical range; otherwise the chart's</source>
        <translation>この縦軸の範囲をそのまま描く。指定しなければグラフの範囲</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>幅</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>高さ</translation>
    </message>
    <message>
        <source>Resolution (dpi)</source>
        <translation>解像度 (dpi)</translation>
    </message>
    <message>
        <source>Font size (pt)</source>
        <translation>文字サイズ (pt)</translation>
    </message>
    <message>
        <source>Energy range, from</source>
        <translation>エネルギー範囲の始め</translation>
    </message>
    <message>
        <source>Energy range, to</source>
        <translation>エネルギー範囲の終わり</translation>
    </message>
    <message>
        <source>Vertical range, from</source>
        <translation>縦軸の範囲の始め</translation>
    </message>
    <message>
        <source>Vertical range, to</source>
        <translation>縦軸の範囲の終わり</translation>
    </message>
    <message>
        <source>The energy range must run from a lower to a higher energy</source>
        <translation>エネルギー範囲は低い値から高い値へ指定する</translation>
    </message>
    <message>
        <source>The vertical range must run from a lower to a higher value</source>
        <translation>縦軸の範囲は低い値から高い値へ指定する</translation>
    </message>
    <message>
        <source>No file named</source>
        <translation>ファイル名がない</translation>
    </message>
    <message>
        <source>"%1": the file name must end in .png, .svg or .pdf</source>
        <translation>「%1」: ファイル名は .png, .svg または .pdf で終わること</translation>
    </message>
    <message>
        <source>Not written: %1</source>
        <translation>書き出せない: %1</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG 画像 (*.png)</translation>
    </message>
    <message>
        <source>SVG drawing (*.svg)</source>
        <translation>SVG 図 (*.svg)</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文書 (*.pdf)</translation>
    </message>
    <message>
        <source>PNG picture</source>
        <translation>PNG 画像</translation>
    </message>
    <message>
        <source>SVG drawing</source>
        <translation>SVG 図</translation>
    </message>
    <message>
        <source>PDF document</source>
        <translation>PDF 文書</translation>
    </message>
    <message>
        <source>none: the name must end in .png, .svg or .pdf</source>
        <translation>なし: 名前は .png, .svg または .pdf で終わること</translation>
    </message>
</context>
<context>
    <name>NumberInputRule</name>
    <message>
        <source>no number given</source>
        <translation>数値がない</translation>
    </message>
    <message>
        <source>"%1" is not a number: write decimals with a point, as in 1.5, and no group separators</source>
        <translation>「%1」は数値ではない: 小数は 1.5 のように点で書き、桁区切りは入れない</translation>
    </message>
    <message>
        <source>"%1" is not a number</source>
        <translation>「%1」は数値ではない</translation>
    </message>
    <message>
        <source>"%1" is too large a number</source>
        <translation>「%1」は大きすぎる数値</translation>
    </message>
    <message>
        <source>%1 is outside %2 to %3</source>
        <translation>%1 は %2 ～ %3 の範囲外</translation>
    </message>
    <message>
        <source>%1 is below %2</source>
        <translation>%1 は %2 未満</translation>
    </message>
    <message>
        <source>%1 is above %2</source>
        <translation>%1 は %2 を超える</translation>
    </message>
    <message>
        <source>%1 is not a whole number</source>
        <translation>%1 は整数ではない</translation>
    </message>
</context>
<context>
    <name>SearchStatusText</name>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>HTTP %1 %2</source>
        <translation>HTTP %1 %2</translation>
    </message>
    <message>
        <source>no answer from the repository</source>
        <translation>リポジトリから応答がない</translation>
    </message>
    <message>
        <source>the reply is no JSON catalog</source>
        <translation>応答が JSON カタログではない</translation>
    </message>
    <message>
        <source>Search failed: %1 (page %2)</source>
        <translation>検索失敗: %1 (%2 ページ)</translation>
    </message>
    <message>
        <source>Search: running, page %1 of %2</source>
        <translation>検索: 実行中, %1 / %2 ページ</translation>
    </message>
    <message>
        <source>Search: running, page %1</source>
        <translation>検索: 実行中, %1 ページ</translation>
    </message>
    <message>
        <source>Search: done, page %1 of %2</source>
        <translation>検索: 完了, %1 / %2 ページ</translation>
    </message>
    <message>
        <source>Search: done, page %1</source>
        <translation>検索: 完了, %1 ページ</translation>
    </message>
    <message>
        <source>Search: none</source>
        <translation>検索: なし</translation>
    </message>
    <message>
        <source>%1, %2 works | Downloads: %3 queued, %4 running, %5 read, %6 failed</source>
        <translation>%1, %2 件 | DL: 待機 %3, 実行中 %4, 読込 %5, 失敗 %6</translation>
    </message>
    <message>
        <source>%1, %2 listed already left out</source>
        <translation>%1, 既出 %2 件を除外</translation>
    </message>
</context>
<context>
    <name>ChartControls</name>
    <message>
        <source>View:</source>
        <translation>表示:</translation>
    </message>
    <message>
        <source>Normalised</source>
        <translation>規格化</translation>
    </message>
    <message>
        <source>Derivative dμ/dE</source>
        <translation>微分 dμ/dE</translation>
    </message>
    <message>
        <source>Difference from the target</source>
        <translation>比較元との差</translation>
    </message>
    <message>
        <source>What the normalised display shows: the curves, their first derivative, or each less the target (the single-selected work)</source>
        <translation>規格化表示で示すもの: 曲線そのもの、その一次微分、または比較元 (単一選択の作品) との差</translation>
    </message>
    <message>
        <source>Colours:</source>
        <translation>色:</translation>
    </message>
    <message>
        <source>Of the lists</source>
        <translation>リストの色</translation>
    </message>
    <message>
        <source>One per curve</source>
        <translation>曲線ごと</translation>
    </message>
    <message>
        <source>The colours of the lists (found, local, selected, target), or a colour-blind-safe colour for each curve with the target in black</source>
        <translation>リストの色 (検索結果、ローカル、選択、比較元)、または色覚に配慮した曲線ごとの色 (比較元は黒)</translation>
    </message>
    <message>
        <source>Legend:</source>
        <translation>凡例:</translation>
    </message>
    <message>
        <source>Best corner</source>
        <translation>最適な隅</translation>
    </message>
    <message>
        <source>Top left</source>
        <translation>左上</translation>
    </message>
    <message>
        <source>Top right</source>
        <translation>右上</translation>
    </message>
    <message>
        <source>Bottom left</source>
        <translation>左下</translation>
    </message>
    <message>
        <source>Bottom right</source>
        <translation>右下</translation>
    </message>
    <message>
        <source>Right of the chart</source>
        <translation>グラフの右</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Where the legend goes: the corner covering the fewest points, a corner, right of the chart, or no legend</source>
        <translation>凡例の位置: 点を最も隠さない隅、指定の隅、グラフの右、または凡例なし</translation>
    </message>
    <message>
        <source>Numbers:</source>
        <translation>数値:</translation>
    </message>
    <message>
        <source>8,940</source>
        <translation>8,940</translation>
    </message>
    <message>
        <source>8940</source>
        <translation>8940</translation>
    </message>
    <message>
        <source>As the language writes them</source>
        <translation>言語の書き方</translation>
    </message>
    <message>
        <source>How the tick labels write numbers</source>
        <translation>目盛りの数値の書き方</translation>
    </message>
</context>
<context>
    <name>ChartPainter</name>
    <message>
        <source>%1: E shift %2 eV</source>
        <translation>%1: Eシフト %2 eV</translation>
    </message>
</context>
<context>
    <name>Searcher</name>
    <message>
        <source>Opens the periodic table: choose the edge, then the element to search for</source>
        <translation>周期表を開く: 吸収端を選び、検索する元素を選ぶ</translation>
    </message>
    <message>
        <source>Sets the energy shift of every work back to 0 and forgets the similarities and ranks measured with the shifts</source>
        <translation>すべてのエネルギーシフトを 0 に戻し、シフトで求めた類似度と順位を消す</translation>
    </message>
    <message>
        <source>After Compare, tick M of this many best-ranked spectra</source>
        <translation>比較の後、上位この件数のスペクトルの複にチェックを入れる</translation>
    </message>
    <message>
        <source>After Compare, tick M of the spectra whose similarity (the angle to the target, in degrees; smaller is closer) is at most this</source>
        <translation>比較の後、類似度 (比較元との角度、度; 小さいほど近い) がこの値以下のスペクトルの複にチェックを入れる</translation>
    </message>
    <message>
        <source>Compare first aligns the shown spectra onto the target by the method beside it (the first peak above the edge, or the derivative)</source>
        <translation>比較の前に、表示中のスペクトルを右の方法 (吸収端の上の最初のピーク、または微分) で比較元に揃える</translation>
    </message>
    <message>
        <source>Ranks the shown spectra by their similarity to the single-selected one (S), aligning them first when Auto Align Peaks is ticked, and ticks M of the Top Ranks or of those within Sim. Th</source>
        <translation>表示中のスペクトルを単一選択 (単) のスペクトルとの類似度で順位付けする (事前にピーク整列がチェックされていれば先に揃える)。類似度上位または類似度閾値以内のものの複にチェックを入れる</translation>
    </message>
    <message>
        <source>Not compared: %1</source>
        <translation>比較しない: %1</translation>
    </message>
    <message>
        <source>Searcher : Search Failed : %1 : %2 (page %3)</source>
        <translation>Searcher : 検索失敗 : %1 : %2 (%3 ページ)</translation>
    </message>
    <message>
        <source>Searcher : %2 Works Listed by an Earlier Search Left Out : %1</source>
        <translation>Searcher : 前の検索で一覧済みの %2 件を除外 : %1</translation>
    </message>
    <message>
        <source>Searcher : The L Edge Searched as %2 : %1</source>
        <translation>Searcher : L 吸収端を %2 として検索 : %1</translation>
    </message>
</context>
<context>
    <name>Viewer</name>
    <message>
        <source>Energy below the edge [eV]</source>
        <translation>吸収端より下のエネルギー [eV]</translation>
    </message>
    <message>
        <source>Energy above the edge [eV]</source>
        <translation>吸収端より上のエネルギー [eV]</translation>
    </message>
    <message>
        <source>Export fit…</source>
        <translation>フィットのエクスポート…</translation>
    </message>
    <message>
        <source>Writes the fit as kestix-xafs lcf --write does (energy, sample, fit, residual and each weighted component, in XDI) and its chart beside it as a PDF figure</source>
        <translation>フィットを kestix-xafs lcf --write と同じ形式 (エネルギー、試料、フィット、残差、各成分の重み付き曲線; XDI) で書き出し、その横にグラフを PDF 図として書き出す</translation>
    </message>
    <message>
        <source>Wheel: zoom about the mouse
Shift+drag: move the view
Drag a curve: shift its energy (the shift shows by the mouse)
Ctrl+Z: undo the last shift change
Right-click a curve: hide it
Reset Scale: the whole range again</source>
        <translation>ホイール: マウス位置を中心に拡大縮小
Shift+ドラッグ: 表示範囲を移動
曲線をドラッグ: エネルギーをシフト (シフト量はマウスの横に表示)
Ctrl+Z: 最後のシフト変更を元に戻す
曲線を右クリック: 非表示
スケールリセット: 全範囲に戻す</translation>
    </message>
    <message>
        <source>no fit is shown</source>
        <translation>表示中のフィットがない</translation>
    </message>
    <message>
        <source>Fit of %1</source>
        <translation>%1 のフィット</translation>
    </message>
    <message>
        <source>Export the fit</source>
        <translation>フィットのエクスポート</translation>
    </message>
    <message>
        <source>XDI file (*.xdi)</source>
        <translation>XDI ファイル (*.xdi)</translation>
    </message>
    <message>
        <source>Fit exported : %1 and its chart beside it</source>
        <translation>フィットをエクスポート : %1 (横にグラフ)</translation>
    </message>
    <message>
        <source>Fit not exported : %1 : %2</source>
        <translation>フィットをエクスポートできない : %1 : %2</translation>
    </message>
    <message>
        <source>No shift change to undo</source>
        <translation>元に戻すシフト変更がない</translation>
    </message>
    <message numerus="yes">
        <source>The last shift change is undone (%n spectra)</source>
        <translation>
            <numerusform>最後のシフト変更を元に戻した (%n 件)</numerusform>
        </translation>
    </message>
</context>
</TS>
