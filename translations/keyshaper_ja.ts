<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>CurveInterchange</name>
    <message>
        <source>line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message>
        <source>a bracket is not closed</source>
        <translation>括弧が閉じていません</translation>
    </message>
    <message>
        <source>more than one point list: paste the one line for your keyboard</source>
        <translation>ポイントリストが複数あります: お使いのキーボードの 1 行だけを貼り付けてください</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number</source>
        <translation>「%1」は数値ではありません</translation>
    </message>
    <message>
        <source>no point list and no amp_velcurve_N lines</source>
        <translation>ポイントリストも amp_velcurve_N の行もありません</translation>
    </message>
    <message>
        <source>one list only: a point list is the velocities played, then what they become, apart by &apos;;&apos;</source>
        <translation>リストが 1 つだけです: ポイントリストは弾いたベロシティと変換後のベロシティを「;」で区切って並べたものです</translation>
    </message>
    <message>
        <source>more than two lists: a point list is the velocities played, then what they become</source>
        <translation>リストが 3 つ以上あります: ポイントリストは弾いたベロシティと変換後のベロシティの 2 つです</translation>
    </message>
    <message>
        <source>a list has %1 points: 2 to 128 are needed</source>
        <translation>リストの点が %1 個です: 2 個から 128 個が必要です</translation>
    </message>
    <message>
        <source>the velocities played have %1 points, the velocities they become %2</source>
        <translation>弾いたベロシティは %1 点、変換後のベロシティは %2 点です</translation>
    </message>
    <message>
        <source>%1 is out of range 0..127</source>
        <translation>%1 は 0〜127 の範囲外です</translation>
    </message>
    <message>
        <source>the velocities played must rise: %1 after %2</source>
        <translation>弾いたベロシティは増えていく必要があります: %2 の後に %1</translation>
    </message>
    <message>
        <source>the velocities they become must not fall: %1 after %2</source>
        <translation>変換後のベロシティは減ってはいけません: %2 の後に %1</translation>
    </message>
    <message>
        <source>%1: the velocity must be 0 to 127</source>
        <translation>%1: ベロシティは 0〜127 でなければなりません</translation>
    </message>
    <message>
        <source>%1: the loudness must be a number from 0 to 1</source>
        <translation>%1: 音量は 0〜1 の数値でなければなりません</translation>
    </message>
    <message>
        <source>amp_velcurve_%1 is given twice, on line %2 and here: take the lines of one region</source>
        <translation>amp_velcurve_%1 が %2 行目とここの 2 回あります: 1 つのリージョンの行だけを使ってください</translation>
    </message>
    <message>
        <source>the curve falls from %1 to %2 at velocity %3: a point list only rises</source>
        <translation>カーブがベロシティ %3 で %1 から %2 に下がっています: ポイントリストは上がる一方のカーブしか表せません</translation>
    </message>
    <message>
        <source>Cannot open %1: it is %2, not a file</source>
        <translation>%1 を開けません: ファイルではなく %2 です</translation>
    </message>
    <message>
        <source>Cannot open %1</source>
        <translation>%1 を開けません</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>%1 を読めません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no curve to import: it is larger than %2 bytes</source>
        <translation>「%1」は取り込めるカーブではありません: %2 バイトより大きいです</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no curve to import: %2</source>
        <translation>「%1」は取り込めるカーブではありません: %2</translation>
    </message>
</context>
<context>
    <name>CurveShapes</name>
    <message>
        <source>play at least %1 notes first</source>
        <translation>まず %1 音以上弾いてください</translation>
    </message>
    <message>
        <source>the notes played are all about as strong: play soft and hard ones</source>
        <translation>弾いた音の強さがほぼ同じです。弱い音と強い音を弾いてください</translation>
    </message>
</context>
<context>
    <name>ExitDeadline</name>
    <message>
        <source>cannot keep a bound on the way out (no signal or event descriptor): a signal ends the program at once</source>
        <translation>終了までの制限時間を保てません (シグナルやイベントの記述子がありません): シグナルを受けるとすぐに終了します</translation>
    </message>
</context>
<context>
    <name>KeyCorrection</name>
    <message>
        <source>line %1 is not a key and its steps</source>
        <translation>%1 行目は鍵盤番号とステップ数ではありません</translation>
    </message>
    <message>
        <source>line %1: the key is not a number from 0 to 127</source>
        <translation>%1 行目: 鍵盤番号が 0 から 127 の数ではありません</translation>
    </message>
    <message>
        <source>line %1: the steps are not a number from -127 to 127</source>
        <translation>%1 行目: ステップ数が -127 から 127 の数ではありません</translation>
    </message>
    <message>
        <source>line %1 names key %2 a second time</source>
        <translation>%1 行目で鍵盤 %2 が二度目に指定されています</translation>
    </message>
    <message>
        <source>Cannot open key file %1: it is %2, not a file</source>
        <translation>キーファイル %1 を開けません: ファイルではなく %2 です</translation>
    </message>
    <message>
        <source>Cannot open key file %1</source>
        <translation>キーファイル %1 を開けません</translation>
    </message>
    <message>
        <source>Cannot read key file %1</source>
        <translation>キーファイル %1 を読めません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no key file: it is larger than %2 bytes</source>
        <translation>&apos;%1&apos; はキーファイルではありません: %2 バイトより大きいです</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no key file: %2</source>
        <translation>&apos;%1&apos; はキーファイルではありません: %2</translation>
    </message>
    <message>
        <source>Cannot write key file %1: it is %2, not a file</source>
        <translation>キーファイル %1 に書き込めません: ファイルではなく %2 です</translation>
    </message>
    <message>
        <source>Cannot write key file %1</source>
        <translation>キーファイル %1 に書き込めません</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>空です</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a key and its steps (key:steps)</source>
        <translation>「%1」はキーとステップ (キー:ステップ) ではありません</translation>
    </message>
    <message>
        <source>in &apos;%1&apos; the key is not a number from 0 to 127</source>
        <translation>「%1」のキーが 0 から 127 の数ではありません</translation>
    </message>
    <message>
        <source>in &apos;%1&apos; the steps are not a number from -127 to 127</source>
        <translation>「%1」のステップが -127 から 127 の数ではありません</translation>
    </message>
    <message>
        <source>key %1 is named a second time</source>
        <translation>キー %1 が二度目に指定されています</translation>
    </message>
    <message>
        <source>line %1: the steps and slope are not a number from -63 to 63 and one from 0.5 to 2</source>
        <translation>%1 行目: ステップと傾きが -63 から 63 の数と 0.5 から 2 の数ではありません</translation>
    </message>
    <message>
        <source>in &apos;%1&apos; the steps and slope are not a number from -63 to 63 and one from 0.5 to 2</source>
        <translation>「%1」のステップと傾きが -63 から 63 の数と 0.5 から 2 の数ではありません</translation>
    </message>
</context>
<context>
    <name>MidiComponents</name>
    <message>
        <source>Change to DeviceID while device was open</source>
        <translation>デバイスを開いている間は DeviceID を変更できません</translation>
    </message>
    <message>
        <source>Change to ProductName while device was open</source>
        <translation>デバイスを開いている間は ProductName を変更できません</translation>
    </message>
    <message>
        <source>Change to SysexBufferSize while device was open</source>
        <translation>デバイスを開いている間は SysexBufferSize を変更できません</translation>
    </message>
    <message>
        <source>Change to SysexBuffercount while device was open</source>
        <translation>デバイスを開いている間は SysexBuffercount を変更できません</translation>
    </message>
    <message>
        <source>MIDI Output device not open</source>
        <translation>MIDI 出力デバイスが開いていません</translation>
    </message>
    <message>
        <source>There is not enough memory for a MIDI buffer.</source>
        <translation>MIDI バッファに使うメモリが足りません。</translation>
    </message>
</context>
<context>
    <name>MidiSystem</name>
    <message>
        <source>Specified error number is out of range</source>
        <translation>指定されたエラー番号は範囲外です</translation>
    </message>
    <message>
        <source>No error.</source>
        <translation>エラーはありません。</translation>
    </message>
    <message>
        <source>The MIDI system reported an error it did not explain.</source>
        <translation>MIDI システムが理由不明のエラーを返しました。</translation>
    </message>
    <message>
        <source>There is no MIDI device with that number; the device list may have changed.</source>
        <translation>その番号の MIDI デバイスはありません。一覧が変わった可能性があります。</translation>
    </message>
    <message>
        <source>The MIDI driver is not enabled.</source>
        <translation>MIDI ドライバが有効ではありません。</translation>
    </message>
    <message>
        <source>The MIDI device is in use, by this program or another one.</source>
        <translation>MIDI デバイスは使用中です (このプログラムか別のプログラム)。</translation>
    </message>
    <message>
        <source>The MIDI device is not open.</source>
        <translation>MIDI デバイスが開いていません。</translation>
    </message>
    <message>
        <source>The MIDI system is not available: the JACK server or ALSA sequencer has gone away.</source>
        <translation>MIDI システムを使えません。JACK サーバか ALSA シーケンサが終了しました。</translation>
    </message>
    <message>
        <source>There is not enough memory for the MIDI operation.</source>
        <translation>MIDI の処理に使うメモリが足りません。</translation>
    </message>
    <message>
        <source>The MIDI device does not support this operation.</source>
        <translation>MIDI デバイスはこの操作に対応していません。</translation>
    </message>
    <message>
        <source>The MIDI system was asked for an option it does not know.</source>
        <translation>MIDI システムが知らないオプションが指定されました。</translation>
    </message>
    <message>
        <source>The MIDI system was given a message or buffer it cannot use.</source>
        <translation>MIDI システムが使えないメッセージかバッファが渡されました。</translation>
    </message>
    <message>
        <source>The MIDI buffer was not prepared before use.</source>
        <translation>MIDI バッファが使用前に準備されていません。</translation>
    </message>
    <message>
        <source>The MIDI buffer is still in use by the device; reset the device first.</source>
        <translation>MIDI バッファはまだ使用中です。先にデバイスをリセットしてください。</translation>
    </message>
    <message>
        <source>There is no MIDI mapper set up.</source>
        <translation>MIDI マッパが設定されていません。</translation>
    </message>
    <message>
        <source>The MIDI device is busy and cannot take more data just now; try again.</source>
        <translation>MIDI デバイスが混んでいます。もう一度試してください。</translation>
    </message>
    <message>
        <source>The MIDI port of this device is gone; choose the device again.</source>
        <translation>このデバイスの MIDI ポートがなくなりました。選び直してください。</translation>
    </message>
    <message>
        <source>The MIDI setup is not valid.</source>
        <translation>MIDI の設定が正しくありません。</translation>
    </message>
    <message>
        <source>unknown MIDI backend %1 (use jack, alsa or virtual)</source>
        <translation>%1 は知らない MIDI バックエンドです (jack、alsa、virtual のどれか)</translation>
    </message>
    <message>
        <source>%1, but it is not available: %2</source>
        <translation>%1 ですが使えません: %2</translation>
    </message>
    <message>
        <source>%1 failed: %2; using virtual cables</source>
        <translation>%1 は失敗しました: %2。仮想ケーブルを使います</translation>
    </message>
    <message>
        <source>a JACK server is running</source>
        <translation>JACK サーバが動いています</translation>
    </message>
    <message>
        <source>no JACK server (%1); the ALSA sequencer is available</source>
        <translation>JACK サーバがありません (%1)。ALSA シーケンサを使います</translation>
    </message>
    <message>
        <source>no JACK server (%1), no ALSA sequencer (%2): using virtual cables</source>
        <translation>JACK サーバ (%1) も ALSA シーケンサ (%2) もありません。仮想ケーブルを使います</translation>
    </message>
    <message>
        <source>its server has gone</source>
        <translation>サーバが終了しました</translation>
    </message>
    <message>
        <source>chosen by the program</source>
        <translation>プログラムが選びました</translation>
    </message>
    <message>
        <source>cannot open the ALSA sequencer /dev/snd/seq: %1</source>
        <translation>ALSA シーケンサ /dev/snd/seq を開けません: %1</translation>
    </message>
    <message>
        <source>the ALSA sequencer opened, but would not take the client&apos;s name or non-blocking mode: %1</source>
        <translation>ALSA シーケンサは開きましたが、クライアント名か非ブロッキングモードを受け付けません: %1</translation>
    </message>
    <message>
        <source>the ALSA sequencer opened, but its event coders or stop signal could not be had</source>
        <translation>ALSA シーケンサは開きましたが、イベント変換器か停止シグナルを用意できません</translation>
    </message>
    <message>
        <source>JACK_DEFAULT_SERVER is %1 characters long; JACK takes server names of at most %2</source>
        <translation>JACK_DEFAULT_SERVER が %1 文字あります。JACK のサーバ名は %2 文字までです</translation>
    </message>
    <message>
        <source>cannot connect to a JACK server</source>
        <translation>JACK サーバに接続できません</translation>
    </message>
    <message>
        <source>JACK refused the client</source>
        <translation>JACK がクライアントを拒否しました</translation>
    </message>
    <message>
        <source>JACK refused the client&apos;s callbacks</source>
        <translation>JACK がクライアントのコールバックを拒否しました</translation>
    </message>
    <message>
        <source>JACK would not activate the client</source>
        <translation>JACK がクライアントを有効にしません</translation>
    </message>
    <message>
        <source>MIDI backend %1: %2</source>
        <translation>MIDI バックエンド %1: %2</translation>
    </message>
    <message>
        <source>JACK runs without realtime scheduling; so does the MIDI thread</source>
        <translation>JACK はリアルタイムスケジューリングなしで動いています。MIDI スレッドも同じです</translation>
    </message>
    <message>
        <source>the MIDI thread could not take realtime priority %1 (%2): on a busy machine a note may leave a cycle late</source>
        <translation>MIDI スレッドはリアルタイム優先度 %1 を取れませんでした (%2): 負荷の高いマシンではノートが 1 サイクル遅れて出ることがあります</translation>
    </message>
    <message>
        <source>the JACK server did not take Keyshaper&apos;s client back</source>
        <translation>JACK サーバーが Keyshaper のクライアントを閉じませんでした</translation>
    </message>
    <message>
        <source>the JACK server took the connection to %1 but did not show it within half a second: the first notes may be lost</source>
        <translation>JACK サーバーは %1 への接続を受け付けましたが、0.5 秒以内に反映しませんでした: 最初のノートが失われることがあります</translation>
    </message>
    <message>
        <source>the ALSA sequencer would not remove the port keyshaper:%1: %2</source>
        <translation>ALSA シーケンサーがポート keyshaper:%1 を削除しませんでした: %2</translation>
    </message>
    <message>
        <source>the ALSA sequencer&apos;s announcements of ports that come and go cannot be followed (%1): the lists are read again once a second while a chosen device is absent</source>
        <translation>ALSA シーケンサーのポートの増減の通知を追えません (%1): 選んだデバイスがない間は一覧を 1 秒ごとに読み直します</translation>
    </message>
    <message>
        <source>waiting for input failed: %1</source>
        <translation>入力の待機に失敗しました: %1</translation>
    </message>
    <message>
        <source>the sequencer reported an error on the input</source>
        <translation>シーケンサーが入力のエラーを報告しました</translation>
    </message>
    <message>
        <source>Keyshaper in</source>
        <translation>Keyshaper 入力</translation>
    </message>
    <message>
        <source>Keyshaper out</source>
        <translation>Keyshaper 出力</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>a folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ソケット</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>デバイス</translation>
    </message>
    <message>
        <source>%1: a line break in %2 would break the file</source>
        <translation>%1: %2 に改行があるとファイルが壊れます</translation>
    </message>
    <message>
        <source>Invalid class typecast</source>
        <translation>無効なクラス型キャストです</translation>
    </message>
    <message>
        <source>Cannot write to %1</source>
        <translation>%1 に書き込めません</translation>
    </message>
    <message>
        <source>%1 is not an integer</source>
        <translation>%1 は整数ではありません</translation>
    </message>
    <message>
        <source>%1 line %2: %3 is not a number</source>
        <translation>%1 %2 行目: %3 は整数ではありません</translation>
    </message>
    <message>
        <source>%1 line %2 is empty: a curve has a number on each of its 128 lines</source>
        <translation>%1 %2 行目が空です (曲線は各行に整数が 1 つ、128 行です)</translation>
    </message>
    <message>
        <source>%1 is empty: a curve has 128 lines</source>
        <translation>%1 は空です (曲線は 128 行です)</translation>
    </message>
    <message>
        <source>%1 has 1 line: a curve has 128</source>
        <translation>%1 は 1 行しかありません (曲線は 128 行です)</translation>
    </message>
    <message>
        <source>%1 has %2 lines: a curve has 128</source>
        <translation>%1 は %2 行しかありません (曲線は 128 行です)</translation>
    </message>
    <message>
        <source>.</source>
        <translation>。</translation>
    </message>
    <message>
        <source>Cannot read velocity file %1</source>
        <translation>ベロシティファイル %1 を読めません</translation>
    </message>
    <message>
        <source>Cannot open velocity file %1: it is %2, not a file</source>
        <translation>ベロシティファイル %1 を開けません: ファイルではなく%2です</translation>
    </message>
    <message>
        <source>Cannot open velocity file %1</source>
        <translation>ベロシティファイル %1 を開けません</translation>
    </message>
    <message>
        <source>Cannot write velocity file %1: it is %2, not a file</source>
        <translation>ベロシティファイル %1 に書き込めません: ファイルではなく%2です</translation>
    </message>
    <message>
        <source>Cannot write velocity file %1</source>
        <translation>ベロシティファイル %1 に書き込めません</translation>
    </message>
    <message>
        <source>%1 is %2, not a file</source>
        <translation>%1 は%2で、ファイルではありません</translation>
    </message>
    <message>
        <source>%1 is larger than 1 MB: not a settings file</source>
        <translation>%1 は 1 MB を超えています: 設定ファイルではありません</translation>
    </message>
    <message>
        <source>%1: the value of %2 in [%3] is %4 characters long; Keyshaper takes at most %5</source>
        <translation>%1: [%3] の %2 の値は %4 文字です。Keyshaper が扱えるのは %5 文字までです</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>%1 line %2: %3 follows the 128 lines of a curve</source>
        <translation>%1 の %2 行目: 曲線の 128 行の後に %3 があります</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 に書き込めません</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings were not saved, and their file is left as it was: %1</source>
        <translation>設定は保存されず、設定ファイルは元のままです: %1</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>cannot make the folder %1 for it: %2</source>
        <translation>そのためのフォルダ %1 を作れません: %2</translation>
    </message>
    <message>
        <source>%1 is not a folder that only you can write (made by someone else, or a link)</source>
        <translation>%1 はあなただけが書き込めるフォルダではありません (別の人が作ったか、リンクです)</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>%1 を開けません: %2</translation>
    </message>
    <message>
        <source>cannot lock %1: %2</source>
        <translation>%1 をロックできません: %2</translation>
    </message>
    <message>
        <source>Keyshaper is already running on the settings in %1; this one ends. (Another settings folder, through XDG_CONFIG_HOME, runs a second Keyshaper beside it.)</source>
        <translation>Keyshaper は %1 の設定ですでに動いています。こちらは終了します。(XDG_CONFIG_HOME で別の設定フォルダを指定すると、2 つ目の Keyshaper を並べて動かせます。)</translation>
    </message>
    <message>
        <source>Keyshaper cannot take the lock that keeps a second one off these settings: %1</source>
        <translation>この設定で 2 つ目が動かないようにするロックを Keyshaper が取れません: %1</translation>
    </message>
    <message>
        <source>%1 is a link, not Keyshaper&apos;s lock file; remove it</source>
        <translation>%1 は Keyshaper のロックファイルではなくリンクです。削除してください</translation>
    </message>
    <message>
        <source>%1 belongs to another user (uid %2), not to you; remove it</source>
        <translation>%1 はあなたではなく別のユーザー (uid %2) のものです。削除してください</translation>
    </message>
    <message>
        <source>%1 is not a file; remove it</source>
        <translation>%1 はファイルではありません。削除してください</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>Version information</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
    <message>
        <source>© Keyshaper team · %1</source>
        <translation>© Keyshaper チーム · %1</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or later; it comes with no warranty.</source>
        <translation>GNU 一般公衆利用許諾書 第 3 版以降によるフリーソフトウェアです。無保証です。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>the MIDI notifications cannot reach the program: no eventfd could be made for them</source>
        <translation>MIDI の通知がプログラムに届きません: そのための eventfd を作れません</translation>
    </message>
    <message>
        <source>SIGINT and SIGTERM cannot reach the program: no eventfd could be made for them</source>
        <translation>SIGINT と SIGTERM がプログラムに届きません: そのための eventfd を作れません</translation>
    </message>
    <message>
        <source>The MIDI system does not answer: Keyshaper&apos;s MIDI thread, which waits on it, has not come to this within %1 seconds. Nothing was done; try again once it answers.</source>
        <translation>MIDI システムが応答しません: MIDI システムを待っている Keyshaper の MIDI スレッドが %1 秒以内にこの処理に取りかかれませんでした。何も行われていません。応答が戻ってから、もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>TCurveDocument</name>
    <message>
        <source>The velocity curve has changed since it was loaded or saved. Save it before quitting?</source>
        <translation>ベロシティ曲線は読み込みか保存のあとに変更されています。終了する前に保存しますか?</translation>
    </message>
    <message>
        <source>The velocity curve has changed since it was loaded or saved. Save it before another curve takes its place?</source>
        <translation>ベロシティ曲線は読み込みまたは保存の後に変更されています。別の曲線に置き換える前に保存しますか?</translation>
    </message>
    <message>
        <source>The release curve has changed since it was loaded or saved. Save it before quitting?</source>
        <translation>リリース曲線は読み込みか保存のあとに変更されています。終了する前に保存しますか?</translation>
    </message>
    <message>
        <source>The release curve has changed since it was loaded or saved. Save it before another curve takes its place?</source>
        <translation>リリース曲線は読み込みまたは保存の後に変更されています。別の曲線に置き換える前に保存しますか?</translation>
    </message>
    <message>
        <source>The pressure curve has changed since it was loaded or saved. Save it before quitting?</source>
        <translation>プレッシャー曲線は読み込みか保存のあとに変更されています。終了する前に保存しますか?</translation>
    </message>
    <message>
        <source>The pressure curve has changed since it was loaded or saved. Save it before another curve takes its place?</source>
        <translation>プレッシャー曲線は読み込みまたは保存の後に変更されています。別の曲線に置き換える前に保存しますか?</translation>
    </message>
</context>
<context>
    <name>TCurveInterchangeActions</name>
    <message>
        <source>Import curve…</source>
        <translation>カーブを取り込む…</translation>
    </message>
    <message>
        <source>Paste point list</source>
        <translation>ポイントリストを貼り付け</translation>
    </message>
    <message>
        <source>Copy as point list</source>
        <translation>ポイントリストとしてコピー</translation>
    </message>
    <message>
        <source>Copy as point list, within one step</source>
        <translation>ポイントリストとしてコピー (誤差 1 段以内)</translation>
    </message>
    <message>
        <source>Export for SFZ…</source>
        <translation>SFZ 用に書き出す…</translation>
    </message>
    <message>
        <source>Imported from %1</source>
        <translation>%1 から取り込みました</translation>
    </message>
    <message>
        <source>The clipboard holds no text: copy the point list first</source>
        <translation>クリップボードにテキストがありません: 先にポイントリストをコピーしてください</translation>
    </message>
    <message>
        <source>Pasted point list</source>
        <translation>ポイントリストを貼り付けました</translation>
    </message>
    <message>
        <source>Copied, exact: %1 points</source>
        <translation>コピーしました (正確): %1 点</translation>
    </message>
    <message>
        <source>Copied, within one step: %1 points</source>
        <translation>コピーしました (誤差 1 段以内): %1 点</translation>
    </message>
    <message>
        <source>amp_velcurve lines written to %1</source>
        <translation>amp_velcurve の行を %1 に書き出しました</translation>
    </message>
</context>
<context>
    <name>TCurvesMenu</name>
    <message>
        <source>No curves of your own yet: Save puts them in %1</source>
        <translation>自分の曲線はまだありません。保存すると %1 に入ります</translation>
    </message>
</context>
<context>
    <name>TDeviceWiring</name>
    <message>
        <source>%1 is there: wired to it</source>
        <translation>%1 が現れました: つなぎました</translation>
    </message>
    <message>
        <source>the %1 server is there: joined it</source>
        <translation>%1 サーバが現れました: 参加しました</translation>
    </message>
</context>
<context>
    <name>TDisplay</name>
    <message>
        <source>%1: running without a window on the saved settings in %2; Ctrl+C or kill %3 (SIGTERM) ends it</source>
        <translation>%1: %2 の保存された設定でウィンドウなしで動いています。Ctrl+C か kill %3 (SIGTERM) で終わります</translation>
    </message>
</context>
<context>
    <name>TErrorReport</name>
    <message>
        <source>(the last message came %1 more times)</source>
        <translation>(直前のメッセージがさらに %1 回ありました)</translation>
    </message>
    <message>
        <source>%1 more errors came while the message was shown</source>
        <translation>メッセージの表示中にさらに %1 件のエラーがありました</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation>読み込み(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Velocity</source>
        <translation>ベロシティ(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Version</source>
        <translation>バージョン情報(&amp;V)</translation>
    </message>
    <message>
        <source>In</source>
        <translation>入</translation>
    </message>
    <message>
        <source>out</source>
        <translation>出</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>バンク</translation>
    </message>
    <message>
        <source>Prog</source>
        <translation>音色</translation>
    </message>
    <message>
        <source>MIDI over %1: %2</source>
        <translation>MIDI は %1 経由: %2</translation>
    </message>
    <message>
        <source>MIDI input</source>
        <translation>MIDI 入力</translation>
    </message>
    <message>
        <source>MIDI output</source>
        <translation>MIDI 出力</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>プログラム</translation>
    </message>
    <message>
        <source>Bank select (controller 0), sent with the program on Enter, on leaving the field or on a pick from the list: 0 to 127, or $0 to $7F</source>
        <translation>バンクセレクト (コントロール 0)。Enter、欄を離れたとき、一覧から選んだときにプログラムと一緒に送ります: 0 から 127、または $0 から $7F</translation>
    </message>
    <message>
        <source>Program change, sent on Enter, on leaving the field or on a pick from the list: 0 to 127, or $0 to $7F</source>
        <translation>プログラムチェンジ。Enter、欄を離れたとき、一覧から選んだときに送ります: 0 から 127、または $0 から $7F</translation>
    </message>
    <message>
        <source>The help could not be opened in a web browser. It is the page %1</source>
        <translation>ヘルプを Web ブラウザで開けませんでした。ヘルプは %1 にあります</translation>
    </message>
    <message>
        <source>&amp;Curves</source>
        <translation>曲線(&amp;C)</translation>
    </message>
    <message>
        <source>Panic</source>
        <translation>パニック</translation>
    </message>
    <message>
        <source>Ends every note still sounding on the output now (Ctrl+.)</source>
        <translation>出力でまだ鳴っているすべての音を今すぐ止めます (Ctrl+.)</translation>
    </message>
    <message>
        <source>Panic: no output is open, no note to end</source>
        <translation>パニック: 開いている出力がなく、止める音はありません</translation>
    </message>
    <message>
        <source>Panic: every note on %1 ended</source>
        <translation>パニック: %1 のすべての音を止めました</translation>
    </message>
    <message>
        <source>Use this curve for this keyboard</source>
        <translation>この曲線をこのキーボードに使う</translation>
    </message>
    <message>
        <source>Forget this keyboard&apos;s curve</source>
        <translation>このキーボードの曲線を忘れる</translation>
    </message>
    <message>
        <source>The curve of %1 was not loaded, and the curve in use stays: %2</source>
        <translation>%1 の曲線は読み込まれず、使用中の曲線のままです: %2</translation>
    </message>
    <message>
        <source>%1 now brings %2 whenever it is wired</source>
        <translation>%1 をつなぐと、いつでも %2 を使います</translation>
    </message>
    <message>
        <source>%1 brings no curve of its own any more</source>
        <translation>%1 は自分の曲線を持たなくなりました</translation>
    </message>
    <message>
        <source>Take %1</source>
        <translation>%1 を使う</translation>
    </message>
    <message>
        <source>Bank %1 was sent; the program change that makes it take effect needs a number from 0 to 127, or $0 to $7F, in Prog</source>
        <translation>バンク %1 を送りました。これを有効にするプログラムチェンジには、Prog に 0〜127 または $0〜$7F の数が必要です</translation>
    </message>
    <message>
        <source>&amp;Touch and shapes…</source>
        <translation>タッチと形(&amp;T)…</translation>
    </message>
    <message>
        <source>%1 now plays with its keys evened out</source>
        <translation>%1 は鍵盤をそろえて演奏するようになりました</translation>
    </message>
    <message>
        <source>%1 now plays its keys as they come</source>
        <translation>%1 は鍵盤を弾いたとおりに演奏するようになりました</translation>
    </message>
    <message>
        <source>To play through the desktop&apos;s MIDI, start JACK or PipeWire, or load the ALSA sequencer (modprobe snd-seq), and start Keyshaper again; KEYSHAPER_MIDI=jack, alsa or virtual chooses one.</source>
        <translation>デスクトップの MIDI で演奏するには、JACK か PipeWire を起動するか ALSA シーケンサー (modprobe snd-seq) を読み込んでから、Keyshaper をもう一度起動してください。KEYSHAPER_MIDI=jack、alsa、virtual で選べます。</translation>
    </message>
    <message>
        <source>No MIDI devices to pick: start JACK or PipeWire, or load the ALSA sequencer (snd-seq)</source>
        <translation>選べる MIDI デバイスがありません: JACK か PipeWire を起動するか、ALSA シーケンサー (snd-seq) を読み込んでください</translation>
    </message>
    <message>
        <source>First pick your keyboard in %1, then your synth in %2</source>
        <translation>まず %1 でキーボードを、次に %2 でシンセを選んでください</translation>
    </message>
    <message>
        <source>Load release curve…</source>
        <translation>リリース曲線を読み込む…</translation>
    </message>
    <message>
        <source>Save release curve…</source>
        <translation>リリース曲線を保存…</translation>
    </message>
    <message>
        <source>Load pressure curve…</source>
        <translation>プレッシャー曲線を読み込む…</translation>
    </message>
    <message>
        <source>Save pressure curve…</source>
        <translation>プレッシャー曲線を保存…</translation>
    </message>
    <message>
        <source>Release curve: %1</source>
        <translation>リリース曲線: %1</translation>
    </message>
    <message>
        <source>Pressure curve: %1</source>
        <translation>プレッシャー曲線: %1</translation>
    </message>
    <message>
        <source>&amp;Load into the session</source>
        <translation>セッションに読み込む(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Export curve…</source>
        <translation>カーブを書き出す(&amp;E)…</translation>
    </message>
    <message>
        <source>Curve exported to %1</source>
        <translation>カーブを %1 に書き出しました</translation>
    </message>
    <message>
        <source>Saved in the session</source>
        <translation>セッションに保存しました</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source> Velocity Edit</source>
        <translation> ベロシティ編集</translation>
    </message>
    <message>
        <source>In</source>
        <translation>入</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>出</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>ベロシティ</translation>
    </message>
    <message>
        <source>Piano Mode</source>
        <translation>ピアノモード</translation>
    </message>
    <message>
        <source>Synth Mode</source>
        <translation>シンセモード</translation>
    </message>
    <message>
        <source>Piano: velocity 1, a touch too soft to sound on a piano, stays silent; every other velocity follows the curve</source>
        <translation>ピアノ: ピアノでは鳴らないほど弱いベロシティ 1 は無音のまま、ほかのベロシティは曲線に従います</translation>
    </message>
    <message>
        <source>Synth: every velocity follows the curve</source>
        <translation>シンセ: すべてのベロシティが曲線に従います</translation>
    </message>
    <message>
        <source>In: 0 &gt; Out:0</source>
        <translation>入力: 0 &gt; 出力:0</translation>
    </message>
    <message>
        <source>Touch &amp;&amp; shapes…</source>
        <translation>タッチと形…</translation>
    </message>
    <message>
        <source>What you play beside the curve, a fit of the curve to your touch, before and after (B), and shapes to start from</source>
        <translation>曲線の横に弾いた音、タッチへの曲線の当てはめ、前と後 (B)、元にする形</translation>
    </message>
    <message>
        <source>Velocity under the mouse</source>
        <translation>マウス位置のベロシティ</translation>
    </message>
    <message>
        <source>Velocity curve</source>
        <translation>ベロシティ曲線</translation>
    </message>
    <message>
        <source>In:%1 &gt; Out:%2</source>
        <translation>入力:%1 &gt; 出力:%2</translation>
    </message>
    <message>
        <source>Note-on</source>
        <translation>ノートオン</translation>
    </message>
    <message>
        <source>Release</source>
        <translation>リリース</translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation>プレッシャー</translation>
    </message>
    <message>
        <source>The curve drawn here: the note-ons&apos; velocity, the note-offs&apos; release velocity, or channel and key pressure</source>
        <translation>ここで描く曲線: ノートオンのベロシティ、ノートオフのリリースベロシティ、またはチャンネルとキーのプレッシャー</translation>
    </message>
    <message>
        <source>Curve drawn</source>
        <translation>描く曲線</translation>
    </message>
    <message>
        <source>Input velocity from left to right, output velocity from bottom to top; drag to draw. Ctrl+Z undoes a stroke, Ctrl+Shift+Z redoes it. Right-click to import or export a point list or SFZ lines.</source>
        <translation>左から右へ入力ベロシティ、下から上へ出力ベロシティ。ドラッグして描きます。Ctrl+Z で一筆を元に戻し、Ctrl+Shift+Z でやり直します。右クリックでポイントリストや SFZ の行を取り込み・書き出しできます。</translation>
    </message>
</context>
<context>
    <name>THistogramView</name>
    <message>
        <source>Velocities played and sent</source>
        <translation>弾いたベロシティと送ったベロシティ</translation>
    </message>
    <message>
        <source>Played</source>
        <translation>弾いた音</translation>
    </message>
</context>
<context>
    <name>TKeyboardCurves</name>
    <message>
        <source>The keyboards&apos; bindings in %1 could not be read (%2), so none is changed: the file stays as it is until it can be read.</source>
        <translation>%1 のキーボードの割り当てを読めなかったため (%2)、どれも変更しません: 読めるようになるまでファイルはそのままです。</translation>
    </message>
    <message>
        <source>The key correction of %1 in %2 (%3) cannot be read: %4. That keyboard&apos;s binding is left in the file as it is, and not used until it is mended.</source>
        <translation>%2 にある %1 のキー補正 (%3) を読めません: %4。このキーボードの割り当てはファイルにそのまま残し、直されるまで使いません。</translation>
    </message>
</context>
<context>
    <name>TKeyboardPicture</name>
    <message>
        <source>The keys: green evened out, marked too few notes</source>
        <translation>鍵盤: 緑はそろえた鍵、しるしは音が少なすぎる鍵</translation>
    </message>
    <message>
        <source>Key %1 (%2)</source>
        <translation>鍵 %1 (%2)</translation>
    </message>
    <message>
        <source>plays as it comes</source>
        <translation>そのまま鳴ります</translation>
    </message>
    <message>
        <source>plays %1 softer</source>
        <translation>%1 弱く鳴ります</translation>
    </message>
    <message>
        <source>plays %1 louder</source>
        <translation>%1 強く鳴ります</translation>
    </message>
    <message>
        <source>%1: not played; %2</source>
        <translation>%1: 弾かれていません。%2</translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), too few against the touch around them to judge (at least %2); %3</source>
        <translation>
            <numerusform>%1: %n 回弾かれましたが、周りのタッチと比べるには少なすぎます (%2 回以上); %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), spread too widely to judge (%2 steps); %3</source>
        <translation>
            <numerusform>%1: %n 回弾かれましたが、ばらつきが大きすぎて判断できません (%2 段); %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: played %n time(s), %2 steps against the touch around it (spread %3); %4</source>
        <translation>
            <numerusform>%1: %n 回弾かれ、周りのタッチに対して %2 段 (ばらつき %3); %4</numerusform>
        </translation>
    </message>
    <message>
        <source>, slope %1</source>
        <translation>、傾き %1</translation>
    </message>
</context>
<context>
    <name>TMidiNumberField</name>
    <message>
        <source>%1 is a number from 0 to 127, or $0 to $7F</source>
        <translation>%1 は 0 から 127、または $0 から $7F の数です</translation>
    </message>
    <message>
        <source>%1 needs a number from 0 to 127, or $0 to $7F: nothing was sent</source>
        <translation>%1 には 0 から 127、または $0 から $7F の数が必要です: 何も送っていません</translation>
    </message>
</context>
<context>
    <name>TSessionClient</name>
    <message>
        <source>not open yet</source>
        <translation>まだ開かれていません</translation>
    </message>
    <message>
        <source>NSM_URL %1 names no session server (osc.udp://host:port/): running without a session</source>
        <translation>NSM_URL %1 はセッションサーバーを指していません (osc.udp://host:port/): セッションなしで動作します</translation>
    </message>
    <message>
        <source>no socket for the session server: running without a session</source>
        <translation>セッションサーバー用のソケットがありません: セッションなしで動作します</translation>
    </message>
    <message>
        <source>the session server refused Keyshaper: %1; running without a session</source>
        <translation>セッションサーバーが Keyshaper を拒否しました: %1。セッションなしで動作します</translation>
    </message>
    <message>
        <source>the session server did not open Keyshaper in time: running without a session</source>
        <translation>セッションサーバーが時間内に Keyshaper を開きませんでした: セッションなしで動作します</translation>
    </message>
    <message>
        <source>the session server did not answer: running without a session</source>
        <translation>セッションサーバーが応答しません: セッションなしで動作します</translation>
    </message>
</context>
<context>
    <name>TSessionLink</name>
    <message>
        <source>Cannot make the session folder %1</source>
        <translation>セッションフォルダー %1 を作れません</translation>
    </message>
</context>
<context>
    <name>TStatusFacts</name>
    <message>
        <source>%1 system-exclusive bytes from %2 were lost: no receive buffer was free</source>
        <translation>%2 からのシステムエクスクルーシブ %1 バイトが失われました: 空いている受信バッファがありません</translation>
    </message>
    <message>
        <source>%1 messages from %2 were lost: more came than could wait for the program</source>
        <translation>%2 からのメッセージ %1 件が失われました: プログラムが待たせておける数を超えました</translation>
    </message>
    <message>
        <source>%1 system-exclusive messages for %2 were lost: too long to send whole</source>
        <translation>%2 へのシステムエクスクルーシブ %1 件が失われました: 長すぎて丸ごと送れません</translation>
    </message>
    <message>
        <source>%1 system-exclusive messages for %2 were not sent: a status byte cut them off before their end</source>
        <translation>%2 へのシステムエクスクルーシブ %1 件は送られませんでした: 終わりの前にステータスバイトで途切れました</translation>
    </message>
    <message>
        <source>%1 bytes from %2 were dropped: status bytes MIDI leaves undefined (F4, F5, F9, FD)</source>
        <translation>%2 からの %1 バイトを捨てました: MIDI で未定義のステータスバイト (F4, F5, F9, FD) です</translation>
    </message>
    <message>
        <source>the MIDI system&apos;s queue for %1 overflowed %2 times: what it held was lost, at least one message each time</source>
        <translation>%1 の MIDI システムのキューが %2 回あふれました: たまっていたものは失われました (毎回少なくとも 1 メッセージ)</translation>
    </message>
    <message>
        <source>%1 receive buffers for %2 were refused back by the MIDI system: system-exclusive data that follows may be lost</source>
        <translation>%2 の受信バッファ %1 個を MIDI システムが受け取りませんでした: この後のシステムエクスクルーシブのデータが失われることがあります</translation>
    </message>
    <message>
        <source>%1 messages from %2 were lost: the input&apos;s queue was full</source>
        <translation>%2 からのメッセージ %1 件が失われました: 入力のキューがいっぱいでした</translation>
    </message>
</context>
<context>
    <name>TStatusStrip</name>
    <message>
        <source>JACK</source>
        <translation>JACK</translation>
    </message>
    <message>
        <source>ALSA sequencer</source>
        <translation>ALSA シーケンサ</translation>
    </message>
    <message>
        <source>virtual cables</source>
        <translation>仮想ケーブル</translation>
    </message>
    <message>
        <source>%1 (waiting for it)</source>
        <translation>%1 (待機中)</translation>
    </message>
    <message>
        <source>%1: none chosen</source>
        <translation>%1: 未選択</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: %2 (absent)</source>
        <translation>%1: %2 (見つかりません)</translation>
    </message>
    <message>
        <source>%1: %2 (not open)</source>
        <translation>%1: %2 (開いていません)</translation>
    </message>
    <message>
        <source>input activity</source>
        <translation>入力の動き</translation>
    </message>
    <message>
        <source>output activity</source>
        <translation>出力の動き</translation>
    </message>
    <message>
        <source>in</source>
        <translation>入力</translation>
    </message>
    <message>
        <source>out</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>lost: %1</source>
        <translation>欠落: %1</translation>
    </message>
    <message>
        <source>late cycles: %1</source>
        <translation>遅れたサイクル: %1</translation>
    </message>
    <message>
        <source>Cycles the MIDI server reported late: a note in such a cycle may be lost or repeated by the server, whatever Keyshaper does</source>
        <translation>MIDI サーバが遅れを報告したサイクルの数。そのサイクルの音は、Keyshaper が何をしても、サーバによって失われたり繰り返されたりすることがあります</translation>
    </message>
    <message>
        <source>curve: %1 (this keyboard&apos;s)</source>
        <translation>曲線: %1 (このキーボードのもの)</translation>
    </message>
    <message>
        <source>curve: %1</source>
        <translation>曲線: %1</translation>
    </message>
    <message>
        <source>curve: %1 (edited)</source>
        <translation>曲線: %1 (編集済み)</translation>
    </message>
    <message>
        <source> · this keyboard&apos;s %1 waits</source>
        <translation> · このキーボードの %1 が待っています</translation>
    </message>
    <message>
        <source>%1 does not answer</source>
        <translation>%1 が応答しません</translation>
    </message>
</context>
<context>
    <name>TTouchWindow</name>
    <message>
        <source>Gamma</source>
        <translation>ガンマ</translation>
    </message>
    <message>
        <source>Soft … hard</source>
        <translation>柔らかい … 硬い</translation>
    </message>
    <message>
        <source>Output range</source>
        <translation>出力範囲</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <source>Fixed velocity</source>
        <translation>固定ベロシティ</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>ベロシティ</translation>
    </message>
    <message>
        <source>S-curve</source>
        <translation>S 字曲線</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>強さ</translation>
    </message>
    <message>
        <source>Touch and shapes</source>
        <translation>タッチと形</translation>
    </message>
    <message>
        <source>What you play</source>
        <translation>弾いた音</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>クリア(&amp;C)</translation>
    </message>
    <message>
        <source>Forget the notes counted so far</source>
        <translation>これまでに数えた音を消します</translation>
    </message>
    <message>
        <source>&amp;Before (B)</source>
        <translation>前(&amp;B)</translation>
    </message>
    <message>
        <source>Play through the curve as it was when the editor opened, to hear the difference; again (or B) for the edited one</source>
        <translation>違いを聞くため、編集を始めたときの曲線で鳴らします。もう一度 (または B) で編集中の曲線に戻ります</translation>
    </message>
    <message>
        <source>Fit to my touch</source>
        <translation>タッチに合わせる</translation>
    </message>
    <message>
        <source>Softest notes onto</source>
        <translation>最も弱い音の行き先</translation>
    </message>
    <message>
        <source>Hardest notes onto</source>
        <translation>最も強い音の行き先</translation>
    </message>
    <message>
        <source>Softest onto</source>
        <translation>最弱 →</translation>
    </message>
    <message>
        <source>hardest onto</source>
        <translation>最強 →</translation>
    </message>
    <message>
        <source>&amp;Fit</source>
        <translation>合わせる(&amp;F)</translation>
    </message>
    <message>
        <source>Maps your softest notes (5th percentile) onto the first value, your hardest (95th) onto the second, and your median onto the middle, smoothly</source>
        <translation>最も弱い音 (5 パーセンタイル) を最初の値に、最も強い音 (95 パーセンタイル) を次の値に、中央値をその中間に、滑らかに対応させます</translation>
    </message>
    <message>
        <source>Shapes</source>
        <translation>形</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>形</translation>
    </message>
    <message>
        <source>&amp;Smooth</source>
        <translation>滑らかに(&amp;S)</translation>
    </message>
    <message>
        <source>Evens out a hand-drawn curve</source>
        <translation>手で描いた曲線をならします</translation>
    </message>
    <message>
        <source>S&amp;hape</source>
        <translation>形(&amp;H)</translation>
    </message>
    <message>
        <source>Sent through the curve from before</source>
        <translation>前の曲線で送る音</translation>
    </message>
    <message>
        <source>Sent through the edited curve</source>
        <translation>編集中の曲線で送る音</translation>
    </message>
    <message>
        <source>%1 of the last %2 notes · playing: %3</source>
        <translation>直近 %2 音のうち %1 音 · 再生中: %3</translation>
    </message>
    <message>
        <source>before</source>
        <translation>前</translation>
    </message>
    <message>
        <source>after (edited)</source>
        <translation>後 (編集中)</translation>
    </message>
    <message>
        <source>No fit: %1.</source>
        <translation>合わせられません: %1。</translation>
    </message>
    <message>
        <source>Your notes %1 (soft), %2 (median), %3 (hard) now give %4, %5, %6.</source>
        <translation>あなたの音 %1 (弱)、%2 (中央値)、%3 (強) は、%4、%5、%6 になります。</translation>
    </message>
    <message>
        <source>&amp;Even out the keys</source>
        <translation>鍵盤をそろえる(&amp;E)</translation>
    </message>
    <message>
        <source>Black keys against white</source>
        <translation>白鍵に対する黒鍵</translation>
    </message>
    <message>
        <source>Play the keys as they come for now, to hear the difference; again for the evened ones</source>
        <translation>違いを聞くために、いまは弾いたとおりに演奏します。もう一度押すとそろえた鍵盤に戻ります</translation>
    </message>
    <message>
        <source>&amp;No correction</source>
        <translation>補正なし(&amp;N)</translation>
    </message>
    <message>
        <source>This keyboard plays its keys as they come from now on</source>
        <translation>このキーボードは今後、鍵盤を弾いたとおりに演奏します</translation>
    </message>
    <message>
        <source>The keys play as they come.</source>
        <translation>鍵盤は弾いたとおりに演奏されます。</translation>
    </message>
    <message>
        <source>Black keys %1 against white.</source>
        <translation>白鍵に対して黒鍵を %1。</translation>
    </message>
    <message>
        <source>As &amp;played (A/B)</source>
        <translation>弾いたとおり(&amp;P) (A/B)</translation>
    </message>
    <message>
        <source>E&amp;xport…</source>
        <translation>書き出し(&amp;X)…</translation>
    </message>
    <message>
        <source>Saves this keyboard&apos;s correction to a key file (.keys)</source>
        <translation>このキーボードの補正をキーファイル (.keys) に保存します</translation>
    </message>
    <message>
        <source>&amp;Import…</source>
        <translation>読み込み(&amp;I)…</translation>
    </message>
    <message>
        <source>Plays this keyboard with the correction of a key file (.keys)</source>
        <translation>キーファイル (.keys) の補正でこのキーボードを鳴らします</translation>
    </message>
    <message>
        <source>The keys play with the correction of that step.</source>
        <translation>鍵はその段階の補正で鳴ります。</translation>
    </message>
    <message>
        <source>No correction to export: this keyboard plays its keys as they come.</source>
        <translation>書き出す補正はありません: このキーボードの鍵はそのまま鳴ります。</translation>
    </message>
    <message>
        <source>The correction is saved in %1.</source>
        <translation>補正を %1 に保存しました。</translation>
    </message>
    <message numerus="yes">
        <source>%n key(s) play with the correction of %1.</source>
        <translation>
            <numerusform>%n 個の鍵が %1 の補正で鳴ります。</numerusform>
        </translation>
    </message>
    <message>
        <source>Blac&amp;k keys against white</source>
        <translation>白鍵に対する黒鍵(&amp;K)</translation>
    </message>
    <message>
        <source>Sent through the curve in use</source>
        <translation>使用中の曲線で送る音</translation>
    </message>
    <message>
        <source>the curve in use</source>
        <translation>使用中の曲線</translation>
    </message>
    <message>
        <source>At the last fit your notes were %1 (soft), %2 (median), %3 (hard); they now give %4, %5, %6.</source>
        <translation>前回の合わせ込みのときの音 %1 (弱)、%2 (中央値)、%3 (強) は、いま %4、%5、%6 になります。</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>しきい値</translation>
    </message>
    <message>
        <source>Nothing up to</source>
        <translation>ここまで無し</translation>
    </message>
    <message>
        <source>Ceiling</source>
        <translation>上限</translation>
    </message>
    <message>
        <source>Full from</source>
        <translation>ここから最大</translation>
    </message>
    <message>
        <source>These notes cannot tell the keys apart: play music across the keys you use for a few minutes (each key %1 times at least), then even them out again; nothing was changed.</source>
        <translation>これらのノートでは鍵盤の違いを見分けられません: 使う鍵盤全体で数分間演奏してから (各鍵 %1 回以上)、もう一度揃えてください。何も変更していません。</translation>
    </message>
    <message>
        <source>%1 keys evened out against the touch around them, %2 were even already; black keys %3 against white, as measured.</source>
        <translation>%1 鍵を周りのタッチに対して揃えました。%2 鍵はすでに揃っていました。黒鍵は測定どおり白鍵に対して %3 です。</translation>
    </message>
    <message numerus="yes">
        <source>Left as they come, too few notes or too widely spread to tell: %n key(s) (%1).</source>
        <translation>
            <numerusform>ノートが少なすぎるかばらつきが大きすぎて見分けられず、そのままにした鍵: %n 鍵 (%1)。</numerusform>
        </translation>
    </message>
    <message>
        <source>Only the first %1 notes were counted: Clear starts the count again.</source>
        <translation>最初の %1 ノートだけを数えました: クリアで数え直します。</translation>
    </message>
    <message>
        <source>Play music across the keys you use for a few minutes first, or walk the keybed at one touch: each key is held against the touch of the notes around it, evened out, and kept with this keyboard</source>
        <translation>先に使う鍵盤全体で数分間演奏するか、一定のタッチで鍵盤を順に弾いてください: 各鍵を周りのノートのタッチと比べて揃え、このキーボードに保存します</translation>
    </message>
    <message>
        <source>&amp;Guide, at touch</source>
        <translation>ガイド(&amp;G)、タッチ</translation>
    </message>
    <message>
        <source>For a tuner: play each key at the target touch until the strip shows it steady enough; then Even out the keys</source>
        <translation>調律向け: 各鍵を目標のタッチで、帯に十分安定と表示されるまで弾き、それから鍵盤を揃えてください</translation>
    </message>
    <message>
        <source>Target touch</source>
        <translation>目標のタッチ</translation>
    </message>
    <message>
        <source>Play each key at touch %1, %2 times or more.</source>
        <translation>各鍵をタッチ %1 で %2 回以上弾いてください。</translation>
    </message>
    <message>
        <source>Every key played (%1) is steady enough: Even out the keys.</source>
        <translation>弾いたすべての鍵 (%1) が十分安定しています: 鍵盤を揃えてください。</translation>
    </message>
    <message>
        <source>%1 of %2 keys played are steady enough; play the hatched ones again at touch %3.</source>
        <translation>弾いた %2 鍵のうち %1 鍵が十分安定しています。斜線の鍵をタッチ %3 でもう一度弾いてください。</translation>
    </message>
    <message numerus="yes">
        <source>Not played, left as they come: %n key(s) (%1).</source>
        <translation>
            <numerusform>弾かれていないため、そのままにした鍵盤: %n 個 (%1)。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TVelocityFileDialog</name>
    <message>
        <source>Velocity File (*.vel)</source>
        <translation>ベロシティファイル (*.vel)</translation>
    </message>
    <message>
        <source>Key File (*.keys)</source>
        <translation>キーファイル (*.keys)</translation>
    </message>
    <message>
        <source>Point list or SFZ (*.txt *.sfz);;All files (*)</source>
        <translation>ポイントリストまたは SFZ (*.txt *.sfz);;すべてのファイル (*)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>cannot start: %1</source>
        <translation>起動できません: %1</translation>
    </message>
</context>
</TS>
