<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ja" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>アーカイブ &lt;b&gt;%1&lt;/b&gt; をデスクトップに保存しました。</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>診断レポートを作成しました</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>ファイルの場所を表示</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin が応答していません</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Hollin への接続中に不明なエラーが発生しました。
コンピューターを再起動して、もう一度お試しください。</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>診断レポートを作成</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>サインイン中: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>ホーム</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>読み込み中です。お待ちください...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>申し訳ありません。この操作を完了できませんでした。
インターネット接続を確認するか、もう一度お試しください。</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>サインイン</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>サインイン...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>アカウントをお持ちでない場合は、サインインの途中で作成できます。</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>ブラウザーにサインイン画面が表示されない場合は、もう一度「サインイン」をクリックしてください。</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>サインアウトの確認</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>サインアウト</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>&lt;strong&gt;%1&lt;/strong&gt; を続けて使用するには、&lt;strong&gt;Qorvane&lt;/strong&gt; の更新が必要です。</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>更新が必要です</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>&lt;strong&gt;Brannor Mirrow&lt;/strong&gt; で最新の更新プログラムをインストールしてください。</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Web サイトを開く...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>閉じる</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>申し訳ありません。まだサーバーに接続できません。
インターネットに接続されていることを確認して、もう一度お試しください。</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>申し訳ありません。ネットワークの問題が発生しました。</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>ライセンス サーバーに接続できませんでした。コンピューターがインターネットに接続されていないか、サーバーが利用できない可能性があります。</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>インターネットに接続されていることを確認してください。問題が解決しない場合は、しばらくしてからもう一度お試しください。</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>再試行</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>&lt;strong&gt;%1&lt;/strong&gt; の更新を続行するには、次のアプリケーションを終了する必要があります。</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>作業内容を保存してアプリケーションを終了し、「終了して更新をインストール」をクリックしてください。</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>作業内容を保存してアプリケーションを終了してください。更新は自動的にインストールされます。</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>終了して更新をインストール</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>更新をインストールするにはアプリケーションを終了してください</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>更新を中止</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>問題が解決しない場合は、診断レポートを作成して &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt; に送信できます。</translation>
        </message>
    </context>
    <context>
        <name>UserMenuPopupForm.ui</name>
        <message>
            <source>MyBrannor...</source>
            <translation>MyBrannor...</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>診断レポートを作成</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>サインアウト</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>サインインしました</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>ブラウザーのウィンドウを閉じてもかまいません</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>更新をインストールしています</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>すべてのアプリケーションを終了してください</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>サインインしていません</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>すべてのアプリケーションが終了しました。
「終了して更新をインストール」をクリックしてください。</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>すべてのアプリケーションが終了しました。
更新がインストールされます。</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Qorvane へようこそ。Brannor アカウントでサインインして始めましょう。</translation>
        </message>
    </context>
</TS>