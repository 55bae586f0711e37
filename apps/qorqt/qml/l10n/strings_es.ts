<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="es" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>El archivo &lt;b&gt;%1&lt;/b&gt; se ha guardado en el escritorio.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Informe de diagnóstico creado</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Descartar</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Mostrar ubicación del archivo</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin no responde</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Se ha producido un error desconocido al conectar con Hollin.
Reinicie el equipo e inténtelo de nuevo.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Salir</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Crear informe de diagnóstico</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Sesión iniciada: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Inicio</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>Cargando, espere...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>Lo sentimos, no hemos podido completar esa acción.
Compruebe su conexión a Internet o inténtelo de nuevo.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Iniciar sesión</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Iniciar sesión...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Si no tiene una cuenta, puede crearla durante el inicio de sesión.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Si no ve el formulario de inicio de sesión en el navegador, vuelva a hacer clic en "Iniciar sesión".</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Confirmar cierre de sesión</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Cerrar sesión</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancelar</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>Se necesita una actualización de &lt;strong&gt;Qorvane&lt;/strong&gt; para continuar con &lt;strong&gt;%1&lt;/strong&gt;.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Actualización necesaria</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Consulte &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; para instalar las últimas actualizaciones.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Abrir sitio web...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Descartar</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>Lo sentimos, todavía no podemos contactar con nuestros servidores.
Compruebe que está conectado a Internet e inténtelo de nuevo.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>Lo sentimos, se ha producido un problema de red.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>No hemos podido contactar con nuestros servidores de licencias. Es posible que su equipo no esté conectado a Internet o que nuestros servidores no estén disponibles.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Compruebe que está conectado a Internet. Si el problema continúa, inténtelo más tarde.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Salir</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Reintentar</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>Las siguientes aplicaciones deben cerrarse para que pueda continuar la actualización de &lt;strong&gt;%1&lt;/strong&gt;.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Guarde su trabajo, cierre las aplicaciones y haga clic en 'Salir e instalar actualización'.</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Guarde su trabajo y cierre las aplicaciones. La actualización se instalará automáticamente.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Salir e instalar actualización</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>Aceptar</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>Cierre las aplicaciones para instalar la actualización</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Cancelar la actualización</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Si el problema continúa, puede crear un informe de diagnóstico y enviarlo a &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</translation>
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
            <translation>Crear informe de diagnóstico</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Cerrar sesión</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Inicio de sesión correcto</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Ya puede cerrar la ventana del navegador</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Instalación de actualización en curso</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Cierre todas las aplicaciones</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Sin sesión iniciada</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Se han cerrado todas las aplicaciones.
Haga clic en 'Salir e instalar actualización'.</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Se han cerrado todas las aplicaciones.
Se instalará la actualización.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Le damos la bienvenida a Qorvane. Inicie sesión con su cuenta de Brannor para empezar.</translation>
        </message>
    </context>
</TS>